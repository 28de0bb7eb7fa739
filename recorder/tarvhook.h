/* libtarvhook: the macro recorder's exports, usable from C and C++.
 *
 * Window handles are the platform's 16-bit handles (0 is none). Blocks that the library hands
 * to a caller (the text of MACROTOTEXT, the list blocks posted to the main client window) are
 * platform memory blocks: read them with tarvMemLock() or through the address a message
 * carries, and free them with tarvMemFree() (tarvMemHandleOf() turns such an address back into
 * its handle). Macro blocks stay in the library's store and are reached through XHandles. */
#ifndef TARVHOOK_H
#define TARVHOOK_H

#include <stdint.h>

#ifdef __cplusplus
#define TARVHOOK_CONSTANT(name, value) inline constexpr uint16_t name = value;
#define TARVHOOK_BEGIN_EXPORTS extern "C" {
#define TARVHOOK_END_EXPORTS }
#else
#define TARVHOOK_CONSTANT(name, value) enum { name = value };
#define TARVHOOK_BEGIN_EXPORTS
#define TARVHOOK_END_EXPORTS
#endif

/* XGLOBAL memory: high word nonzero = a block in a pool, high word 0 = a standalone block. */
typedef uint32_t XHandle;

/* ---- Macro store and XGLOBAL memory ---- */

TARVHOOK_CONSTANT(XGLOBAL_POOLCOUNT, 0xFFFF) /* flags that, with size 0, ask for the pool count */
TARVHOOK_CONSTANT(TARVMEM_MOVEABLE, 0x0002)
TARVHOOK_CONSTANT(TARVMEM_ZEROINIT, 0x0040)
TARVHOOK_CONSTANT(TARVMEM_SHARE, 0x2000)

TARVHOOK_BEGIN_EXPORTS

/* Returns the client number 1..16, or 0 when all entries are in use or no memory is left. */
uint16_t RECORDERLOGON(uint16_t count, uint16_t window, uint16_t ignored);
/* Always 0. Numbers out of range or an empty slot change nothing. */
uint16_t FREEMACRO(uint16_t client, uint16_t macro);
/* Always 0. Frees every macro of the client and its entry. */
uint16_t FREEMACROS(uint16_t client);
uint32_t MACROCOUNT(uint16_t client);
/* The macro number of the copy, or 0 when the source slot is empty or no slot can be made. */
uint16_t COPYMACRO(uint16_t sourceClient, uint16_t sourceMacro, uint16_t destinationClient);

XHandle XGLOBALALLOC(uint16_t flags, uint32_t size);
void* XGLOBALLOCK(XHandle handle);
int32_t XGLOBALUNLOCK(XHandle handle);
XHandle XGLOBALFREE(XHandle handle);
uint32_t XGLOBALSIZE(XHandle handle);

/* ---- Platform memory blocks handed to the caller ---- */

uint16_t tarvMemAlloc(uint16_t flags, uint32_t size);
void* tarvMemLock(uint16_t handle);
/* The lock count left, or -1 for an unknown or unlocked block. */
int32_t tarvMemUnlock(uint16_t handle);
/* 0 on success, else the handle. */
uint16_t tarvMemFree(uint16_t handle);
uint32_t tarvMemSize(uint16_t handle);
/* The handle of the block whose first byte is at address; 0 when none starts there. */
uint16_t tarvMemHandleOf(const void* address);

TARVHOOK_END_EXPORTS

#undef TARVHOOK_CONSTANT
#undef TARVHOOK_BEGIN_EXPORTS
#undef TARVHOOK_END_EXPORTS

#endif
