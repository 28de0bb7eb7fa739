/*
 * Carries out the recorder commands: each is sent by number to the recording or playback engine,
 * or to the list functions here, and its result decides whether it becomes the latest command. A
 * list is built over several calls, a begin, its adds and an end, which share one open list; the
 * end copies it into a macro slot and posts a notice. When a play meets a special macro, it is
 * handed off from here: its strings are posted to the main window in a fresh block, or its script
 * is run. The exported functions at the end enter through the same paths.
 */
#include "recorder/hooks/recorder_command.h"

#include "recorder/hooks/hook_context.h"

#include "platform/core/memory.h"
#include "platform/core/window_messages.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace tarv::rec {

// Defining the destructors out of line gives each interface one home for its vtable.
RecordingEngine::~RecordingEngine() = default;
PlaybackEngine::~PlaybackEngine() = default;
DdeScriptRunner::~DdeScriptRunner() = default;

namespace {

constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;
constexpr std::uint32_t kListWorkSize = 512;
constexpr std::uint16_t kListEntrySize = 6;
// The first two bytes hold the count, so (512 - 2) / 6 = 85 entries fit and fill the block
// exactly.
constexpr std::uint16_t kListMaxEntries = (kListWorkSize - 2) / kListEntrySize;

struct OpenList {
    bool open = false;
    MemHandle work = 0;
    std::uint8_t* bytes = nullptr;
    int client = 0;
    int slot = 0;
    bool slotNamed = false; // the caller gave the macro number rather than asking for a free slot
    Hwnd notifyWnd = 0;
};
// There is one list for the whole library, not one per client; adds go to whichever list is open.
constinit OpenList list;

// The high word of value is the client index and the low word a macro number counted from 1, or 0
// for the first free slot: 0x00020005 means client 2, slot 4. The argument is the window to notify
// plus one. A begin while a list is open answers RS_OK and leaves that list as it is.
CommandResult listBegin(std::uint16_t argument, std::uintptr_t value) {
    if (list.open)
        return {RS_OK};
    const auto client = static_cast<int>(hiWord(static_cast<std::uint32_t>(value)));
    const std::uint16_t macro = loWord(static_cast<std::uint32_t>(value));
    MacroStore& store = macroStore();
    int slot = macro ? macro - 1 : store.firstFreeSlot(client);
    if (!store.isLoggedOn(client) || slot < 0 || slot >= store.capacity(client))
        return {RS_NOSLOT, LatestCommand::Unchanged};
    // The zero fill matters: the entry count is read from the first two bytes and must start at 0.
    MemHandle work = memAlloc(kBlockFlags, kListWorkSize);
    if (!work)
        return {RS_NOMEMORY};
    list = OpenList{true,
                    work,
                    static_cast<std::uint8_t*>(memLock(work)),
                    client,
                    slot,
                    macro != 0,
                    static_cast<Hwnd>(argument - 1)};
    return {RS_OK};
}

CommandResult listAdd(std::uint16_t argument, std::uintptr_t value) {
    if (!list.open)
        return {RS_OK};
    std::uint16_t count;
    std::memcpy(&count, list.bytes, sizeof count);
    if (count >= kListMaxEntries)
        return {RS_FULL};
    const auto entry = static_cast<std::uint32_t>(value);
    // With two entries present, the third starts at 2 + 2 * 6 = 14. The 32-bit part of an entry is
    // not always aligned to four bytes, hence memcpy rather than a typed store.
    std::uint8_t* at = list.bytes + 2 + count * kListEntrySize;
    std::memcpy(at, &argument, sizeof argument);
    std::memcpy(at + 2, &entry, sizeof entry);
    ++count;
    std::memcpy(list.bytes, &count, sizeof count);
    return {RS_OK};
}

// Resets every field of the list, so a caller must first copy out what it still needs.
void closeList() {
    memUnlock(list.work);
    memFree(list.work);
    list = OpenList{};
}

CommandResult listEnd() {
    if (!list.open)
        return {RS_OK};
    MacroStore& store = macroStore();
    // The whole work block is copied, not just the used entries; the count at its start tells a
    // reader where they end.
    const std::uint32_t size = memSize(list.work);
    XHandle copy = xglobal().alloc(kBlockFlags, size);
    void* copyBytes = copy ? xglobal().lock(copy) : nullptr;
    if (!copyBytes) {
        xglobal().free(copy);
        closeList();
        return {RS_NOMEMORY};
    }
    std::memcpy(copyBytes, list.bytes, size);
    xglobal().unlock(copy);

    // A slot reserved as the first free one is not marked, so something else may have taken it
    // meanwhile; never overwrite that macro.
    int slot = list.slot;
    if (!list.slotNamed && store.slot(list.client, slot) != 0)
        slot = store.firstFreeSlot(list.client);
    const Hwnd notify = list.notifyWnd;
    const int client = list.client;
    closeList();
    if (slot < 0 || slot >= store.capacity(client)) {
        xglobal().free(copy);
        return {RS_NOSLOT};
    }
    // Whatever a named slot held is released only now, when the copy is complete, so a failure
    // further up leaves the old macro in place. From here the slot holds the copy.
    store.freeSlot(client, slot);
    store.setSlot(client, slot, copy);
    postMessage(notify, WM_RECORDER_LISTREADY, static_cast<WParam>(slot + 1), 0);
    return {RS_OK};
}

// Each return leaves the latest command unchanged, so a query between a play and a stop does not
// alter how stopRecord() treats that stop. The text is copied whatever the macro's kind; only an
// execute macro answers RS_EXECLIST.
CommandResult getExecLine(RecorderRequest* request) {
    if (!request)
        return {RS_OK, LatestCommand::Unchanged};
    auto client = MacroStore::clientIndex(request->client);
    const int slot = request->macro - 1;
    XHandle handle = client ? macroStore().slot(*client, slot) : 0;
    auto* block = handle ? static_cast<const std::uint8_t*>(xglobal().lock(handle)) : nullptr;
    if (!block)
        return {RS_OK, LatestCommand::Unchanged};
    const std::uint32_t size = xglobal().size(handle);
    RecorderStatus status = RS_OK;
    if (size >= sizeof(MacroHeader)) {
        MacroHeader header;
        std::memcpy(&header, block, sizeof header);
        if (request->textBuffer) {
            const std::uint8_t* text = block + sizeof header;
            std::size_t length = 0;
            // The limit keeps a byte for the NUL, so the caller's buffer must hold
            // TARVHOOK_EXECLINE_SIZE bytes. Text without a NUL ends with the block.
            const std::size_t limit = std::min<std::size_t>(size - sizeof header, TARVHOOK_EXECLINE_SIZE - 1);
            while (length < limit && text[length] != 0)
                ++length;
            std::memcpy(request->textBuffer, text, length);
            request->textBuffer[length] = '\0';
        }
        if (header.kind == MACRO_KIND_EXECUTE)
            status = RS_EXECLIST;
    }
    xglobal().unlock(handle);
    return {status, LatestCommand::Unchanged};
}

// Copies the strings from offset 8 into a fresh list block. Only whole strings are taken: a
// command line cut short could name another program.
MemHandle buildListBlock(const std::uint8_t* block, std::uint32_t size) {
    MemHandle list = memAlloc(MemFlags::Share | kBlockFlags, TARVHOOK_LISTBLOCK_SIZE);
    auto* out = static_cast<std::uint8_t*>(memLock(list));
    if (!out) {
        memFree(list);
        return 0;
    }
    std::uint32_t in = sizeof(MacroHeader);
    std::uint32_t used = 0;
    // An empty string or the end of the block closes the list. The NULs are not copied but come
    // from the zero-filled block: "AB" and "C" leave used at 3 and then 5, and byte 5 stays zero
    // as the closing NUL.
    while (in < size && block[in] != 0) {
        std::uint32_t end = in;
        while (end < size && block[end] != 0)
            ++end;
        const std::uint32_t length = end - in;
        // The string, its NUL and the closing NUL of the list must fit.
        if (used + length + 2 > TARVHOOK_LISTBLOCK_SIZE)
            break;
        std::memcpy(out + used, block + in, length);
        used += length + 1;
        in = end + 1;
    }
    // The block is returned without an unlock, so the address that postList() posts stays locked
    // for the receiver.
    return list;
}

RecorderStatus postList(Message message, WParam wParam, const std::uint8_t* block, std::uint32_t size) {
    MemHandle handle = buildListBlock(block, size);
    if (!handle)
        return RS_NOMEMORY;
    auto* address = static_cast<std::uint8_t*>(memLock(handle));
    memUnlock(handle);
    // The receiver owns the block; with nobody to receive it, it would never be freed.
    if (!postMessage(macroStore().mainWindow(), message, wParam, reinterpret_cast<LParam>(address)))
        memFree(handle);
    // The status tells only whether the list could be built; a failed post also answers RS_OK.
    return RS_OK;
}

} // namespace

RecorderState& recorderState() {
    static constinit RecorderState state;
    return state;
}

bool isListOpen() {
    return list.open;
}

RecorderStatus handOffSpecialMacro(HookContext& context, const std::uint8_t* block, std::uint32_t size,
                                   RecorderRequest* caller, const RecorderRequest& stored) {
    MacroHeader header{};
    // A block shorter than a header fills only part of the zeroed one, so nothing is read past its
    // end.
    std::memcpy(&header, block, std::min<std::size_t>(size, sizeof header));
    RecorderStatus status = RS_OK;
    std::uint16_t kindPlayed = 0;
    switch (header.kind) {
    case MACRO_KIND_EXECUTE:
        status = postList(WM_RECORDER_EXECUTE, caller ? caller->targetWnd : 0, block, size);
        kindPlayed = 1;
        break;
    case MACRO_KIND_RUNMACRO:
        // The run-macro list travels with the notification window of the stored request, while
        // execute and DDE use the caller's target window, or 0 without a caller.
        status = postList(WM_RECORDER_RUNMACRO, stored.notifyWnd, block, size);
        kindPlayed = 2;
        break;
    case MACRO_KIND_DESKTOP:
        postMessage(macroStore().mainWindow(), WM_RECORDER_DESKTOP, 0, 0);
        kindPlayed = 3;
        break;
    case MACRO_KIND_DDE: {
        const auto* text = reinterpret_cast<const char*>(block) + sizeof header;
        // The script ends at its NUL or at the end of the block, whichever comes first.
        const std::size_t room = size > sizeof header ? size - sizeof header : 0;
        if (DdeScriptRunner* runner = context.ddeScriptRunner())
            runner->runScript(std::string_view(text, strnlen(text, room)), caller ? caller->targetWnd : 0);
        kindPlayed = 5;
        break;
    }
    default:
        break;
    }
    // On failure kindPlayed keeps the 0 that recorderCommand() gave it at entry, as it does for a
    // kind not handled above.
    if (caller && status == RS_OK)
        caller->kindPlayed = kindPlayed;
    return status;
}

RecorderStatus recorderCommand(HookContext& context, std::uint16_t command, std::uint16_t argument,
                               std::uintptr_t request) {
    // Commands 7 and 8 carry a value, not a request, in the third argument.
    const bool carriesRequest = command != REC_LISTBEGIN && command != REC_LISTADD;
    auto* req = carriesRequest ? reinterpret_cast<RecorderRequest*>(request) : nullptr;
    if (req)
        req->kindPlayed = 0;
    CommandResult result;
    switch (command) {
    case REC_RECORD:
        result = context.recordingEngine().record(req);
        break;
    case REC_STOPRECORD:
        result = context.recordingEngine().stopRecord(req);
        break;
    case REC_PLAY:
        result = context.playbackEngine().play(req);
        break;
    case REC_ENDPLAY:
        result = context.playbackEngine().endPlay(argument, req);
        break;
    case REC_PAUSEPROMPT:
        result = context.playbackEngine().pausePrompt();
        break;
    case REC_GETEXECLINE:
        result = getExecLine(req);
        break;
    case REC_LISTBEGIN:
        result = listBegin(argument, request);
        break;
    case REC_LISTADD:
        result = listAdd(argument, request);
        break;
    case REC_LISTEND:
        result = listEnd();
        break;
    default:
        break;
    }
    // Set only after the command has run, so the engine still sees the previous one. After a play,
    // the first stopRecord() finds REC_PLAY here and lets the recording go on; that stop then
    // becomes the latest command, and a second one takes effect. An unknown number also becomes
    // the latest command, with RS_OK.
    if (result.latest == LatestCommand::ThisCommand)
        recorderState().latestCommand = command;
    return result.status;
}

} // namespace tarv::rec

using namespace tarv::rec;

RecorderStatus RECORDER(uint16_t command, uint16_t argument, uintptr_t request) {
    return recorderCommand(hookContext(), command, argument, request);
}

uint16_t QUORLMAIN(uint16_t window) {
    // Execute, run-macro and desktop hand-offs are posted to this window, so it must be set before
    // such a macro is played.
    macroStore().setMainWindow(window);
    return window;
}

uint16_t GETVARNVERSION(void) {
    return kLibraryVersion;
}

uint16_t SETMACROTIMING(uint16_t value) {
    // Stored without a range check, in place of the initial 500.
    recorderState().macroTiming = value;
    return value;
}

// Nothing to shut down in a context never built, and building one would open the display.
uint16_t SHUTDOWNRECORDER(void) {
    if (HookContext* context = hookContextIfBuilt())
        context->shutdown();
    return 1;
}

// The argument is ignored. Unloading calls this even after an explicit SHUTDOWNRECORDER, so the
// shutdown must bear being repeated.
uint16_t WEP(uint16_t) {
    return SHUTDOWNRECORDER();
}

namespace {
// No hook may outlive the library.
[[gnu::destructor]] void unloadLibrary() {
    WEP(0);
}
} // namespace
