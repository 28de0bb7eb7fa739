// DDE scripts read into the commands they run. A script is the text of a DDE macro: keywords
// beginning "_dde" (the rest in any case), request, poke and execute followed by a service, a
// topic and an item separated by blanks. Pure logic: running the commands is dde_script_player.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tarv::rec {

enum class DdeKeyword { Debug, Request, Poke, Execute, Clipboard, Report, Paste };

// An argument holds at most this many bytes; a longer token is cut, never let run over.
inline constexpr std::size_t kDdeArgumentLimit = 127;

struct DdeCommand {
    DdeKeyword keyword;
    // Request, poke and execute only.
    std::string service{};
    std::string topic{};
    std::string item{};

    friend bool operator==(const DdeCommand&, const DdeCommand&) = default;
};

struct DdeScript {
    std::vector<DdeCommand> commands;
    // The arguments after the last command could not be read: the run stops there.
    bool parseError = false;
};

DdeScript scanDdeScript(std::string_view text);

// The text cut to at most maxBytes without splitting a UTF-8 character.
std::string_view cutText(std::string_view text, std::size_t maxBytes);

} // namespace tarv::rec
