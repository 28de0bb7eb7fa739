// The C exports of the macro store, the XGLOBAL memory and the platform memory wrappers.
#include "recorder/tarvhook.h"

#include "platform/core/memory.h"
#include "recorder/store/macro_file.h"
#include "recorder/store/macro_store.h"
#include "recorder/store/xglobal_memory.h"

#include <cerrno>

using tarv::rec::macroStore;
using tarv::rec::xglobal;

// The third parameter is unnamed because nothing here reads it; it stays so that the definition
// matches the exported declaration.
uint16_t RECORDERLOGON(uint16_t count, uint16_t window, uint16_t) {
    return macroStore().logOn(count, window);
}

uint16_t FREEMACRO(uint16_t client, uint16_t macro) {
    macroStore().freeMacro(client, macro);
    return 0;
}

uint16_t FREEMACROS(uint16_t client) {
    macroStore().freeMacros(client);
    return 0;
}

uint32_t MACROCOUNT(uint16_t client) {
    return macroStore().macroCount(client);
}

uint16_t COPYMACRO(uint16_t sourceClient, uint16_t sourceMacro, uint16_t destinationClient) {
    return macroStore().copyMacro(sourceClient, sourceMacro, destinationClient);
}

uint16_t SAVERECORDFILE(uint16_t client, const char* path) {
    // The store's Status is split for C callers: success or failure becomes the return value, and
    // the error code goes into errno.
    tarv::Status saved = tarv::rec::saveMacroFile(macroStore(), client, path);
    // Success leaves errno as it was, so it means something only after a 0. An error without a
    // code becomes EIO, so errno is nonzero after every failure.
    if (saved.ok())
        return 1;
    // The only way a reason crosses the C interface; a caller tells the user why.
    errno = saved.error().code ? saved.error().code : EIO;
    return 0;
}

// Unlike SAVERECORDFILE, this drops the error's code and sets no errno itself; the caller learns
// only that loading failed.
uint16_t GETRECORDFILE(uint16_t client, const char* path) {
    return tarv::rec::loadMacroFile(macroStore(), client, path).ok() ? 1 : 0;
}

// These handles are 32 bits wide: 0x00020005 names a block in pool 2, while 0x00000005 is platform
// block 5 standing alone.
XHandle XGLOBALALLOC(uint16_t flags, uint32_t size) {
    return xglobal().alloc(flags, size);
}
void* XGLOBALLOCK(XHandle handle) {
    return xglobal().lock(handle);
}
int32_t XGLOBALUNLOCK(XHandle handle) {
    return xglobal().unlock(handle);
}
XHandle XGLOBALFREE(XHandle handle) {
    return xglobal().free(handle);
}
uint32_t XGLOBALSIZE(XHandle handle) {
    return xglobal().size(handle);
}

// From here on handles are the platform's own 16-bit ones. A pool handle cut down to 16 bits would
// lose its pool number, so it must go through the XGLOBAL functions.
uint16_t tarvMemAlloc(uint16_t flags, uint32_t size) {
    return tarv::memAlloc(flags, size);
}
void* tarvMemLock(uint16_t handle) {
    return tarv::memLock(handle);
}
int32_t tarvMemUnlock(uint16_t handle) {
    return tarv::memUnlock(handle);
}
uint16_t tarvMemFree(uint16_t handle) {
    return tarv::memFree(handle);
}
uint32_t tarvMemSize(uint16_t handle) {
    return tarv::memSize(handle);
}
uint16_t tarvMemHandleOf(const void* address) {
    return tarv::memHandleOf(address);
}
