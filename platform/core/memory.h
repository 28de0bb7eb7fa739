// Handle-based memory, as the macro library hands it to its clients: 16-bit handles, counted
// locks, movable, zero-fill and shareable flags. Every failure returns 0 (or -1 where noted)
// and leaves all other blocks untouched.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tarv {

using MemHandle = std::uint16_t;

namespace MemFlags {
inline constexpr std::uint16_t Fixed = 0x0000;
inline constexpr std::uint16_t Movable = 0x0002;
inline constexpr std::uint16_t ZeroInit = 0x0040;
inline constexpr std::uint16_t Share = 0x2000;
} // namespace MemFlags

// A block of size bytes; zero-filled with ZeroInit. 0 when out of handles or over the limit.
MemHandle memAlloc(std::uint16_t flags, std::uint32_t size);
// Address of the first byte; each lock must be matched by one unlock. nullptr for an unknown handle.
void* memLock(MemHandle handle);
// The lock count left after this unlock, or -1 for an unknown or unlocked block.
int memUnlock(MemHandle handle);
// 0 on success; the handle itself when it is unknown or already freed.
MemHandle memFree(MemHandle handle);
// Size in bytes; 0 for an unknown handle.
std::uint32_t memSize(MemHandle handle);
int memLockCount(MemHandle handle);
std::uint16_t memFlags(MemHandle handle);
// The handle of the block whose first byte is at address, as a receiver of a locked block's
// address needs to free it; 0 when no block starts there.
MemHandle memHandleOf(const void* address);
// Grows or shrinks the block keeping its contents; new bytes are zero-filled with ZeroInit.
// A locked block moves only when flags include Movable. Returns the handle, 0 on failure.
MemHandle memReAlloc(MemHandle handle, std::uint32_t size, std::uint16_t flags);

// Total bytes that may be allocated at once; tests lower it to provoke allocation failures.
void setMemoryLimit(std::size_t bytes);
void resetMemoryLimit();
std::size_t memBytesInUse();
std::size_t memBlocksInUse();

} // namespace tarv
