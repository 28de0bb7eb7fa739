// The library's own context, for a process that installed none.
#pragma once

namespace tarv::rec {

class HookContext;

// Built on first use and kept for the process.
HookContext& ownHookContext();
HookContext* ownHookContextIfBuilt();

} // namespace tarv::rec
