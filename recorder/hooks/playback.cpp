#include "recorder/hooks/playback.h"

#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include "platform/core/window_messages.h"
#include "platform/ui/ui.h"

#include <cstring>

namespace tarv::rec {

namespace {

const char kPlaybackPaused[] = " p.P ";

bool isShiftedMessage(std::uint16_t message) {
    switch (message) {
    case WM_MOUSEMOVE:
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MBUTTONDOWN:
    case WM_MBUTTONUP:
        return true;
    default:
        return false;
    }
}

void sendPauseState(const char* text) {
    sendMessage(recorderState().notifyWnd, WM_RECORDER_PAUSESTATE, 0, reinterpret_cast<LParam>(text));
}

} // namespace

// The macro's header and records, read from a locked block whose size is checked.
struct LockedMacro {
    std::uint8_t* bytes = nullptr;
    std::uint32_t size = 0;

    bool valid() const { return bytes && size >= sizeof(MacroHeader); }
    MacroHeader header() const {
        MacroHeader header{};
        if (valid())
            std::memcpy(&header, bytes, sizeof header);
        return header;
    }
    void setHeader(const MacroHeader& header) {
        if (valid())
            std::memcpy(bytes, &header, sizeof header);
    }
    // Records beyond the block's end (a header that claims too many) read as null events.
    MacroRecord record(std::uint32_t index) const {
        MacroRecord record{};
        std::uint64_t at = sizeof(MacroHeader) + std::uint64_t{index} * sizeof(MacroRecord);
        if (bytes && at + sizeof record <= size)
            std::memcpy(&record, bytes + at, sizeof record);
        return record;
    }
};

namespace {

LockedMacro lockMacro(XHandle handle) {
    if (!handle)
        return {};
    auto* bytes = static_cast<std::uint8_t*>(xglobal().lock(handle));
    return {bytes, bytes ? xglobal().size(handle) : 0};
}

} // namespace

std::uint32_t scaledTime(std::uint32_t time, std::uint16_t speed) {
    // In double precision and truncated: 700 at speed 70 gives 999, as stored macros expect.
    auto scaled = static_cast<std::uint32_t>(static_cast<double>(time) / (speed * 0.01));
    return scaled == 0 ? 1 : scaled;
}

void Playback::installHook() {
    if (m_hookInstalled)
        return;
    m_hook = m_context.input().installJournalPlaybackHook([](int code, WParam wParam, EventMsg* event) {
        return static_cast<LResult>(JOURNALPLAYBACKPROC(code, wParam, reinterpret_cast<intptr_t>(event)));
    });
    m_hookInstalled = true;
}

void Playback::removeHook() {
    if (m_hookInstalled)
        m_context.input().removeHook(m_hook);
    m_hookInstalled = false;
    m_hook = 0;
}

void Playback::removeKeyboardHook() {
    if (!m_keyboardHookInstalled)
        return;
    InputPort& port = m_context.input();
    port.removeHook(m_keyboardHook);
    port.releaseKey(VK_RETURN);
    m_keyboardHookInstalled = false;
    m_keyboardHook = 0;
}

void Playback::shutdown() {
    removeHook();
    // Forgetting the keyboard hook of a user pause without removing it would leave Enter
    // grabbed with nothing left to release it.
    if (m_keyboardHookInstalled)
        removeKeyboardHook();
    m_keyboardHookInstalled = false;
    m_keyboardHook = 0;
    m_userPause = false;
}

CommandResult Playback::play(RecorderRequest* request) {
    m_cancel = false;
    if (m_remaining == 0) {
        if (!request)
            return {RS_NOSLOT, LatestCommand::Unchanged};
        m_copy = *request;
        m_remaining = m_copy.repeat;
        if (m_remaining == 0)
            return {RS_NOREPEAT, LatestCommand::Unchanged};
    }
    recorderState().notifyWnd = m_copy.notifyWnd;
    recorderState().notifyMsg = m_copy.notifyMsg;
    m_showStopped = m_copy.showStopped != 0;
    m_stopReason = RS_OK;

    auto client = MacroStore::clientIndex(m_copy.client);
    m_current = client ? macroStore().slot(*client, m_copy.macro - 1) : 0;
    LockedMacro macro = lockMacro(m_current);
    if (!macro.bytes) {
        m_remaining = 0;
        m_current = 0;
        return {RS_NOSLOT, LatestCommand::Unchanged};
    }
    MacroHeader header = macro.header();
    if (macro.valid() && isSpecialMacroKind(header.kind)) {
        RecorderStatus status = handOffSpecialMacro(m_context, macro.bytes, macro.size, request, m_copy);
        xglobal().unlock(m_current);
        m_remaining = 0;
        m_current = 0;
        return {status, LatestCommand::Unchanged};
    }
    // Lists, desktop requests and DDE scripts above need no input; keys and the mouse do.
    if (!m_context.inputAvailable()) {
        xglobal().unlock(m_current);
        m_remaining = 0;
        m_current = 0;
        return {RS_BUSY, LatestCommand::Unchanged};
    }
    header.playIndex = 0;
    header.kind = m_context.clock().tickCount();
    // A resume still pending belongs to a pass that ended before it played on.
    m_resumeTick.reset();
    macro.setHeader(header);
    xglobal().unlock(m_current);
    if (header.recordCount == 0) {
        m_remaining = 0;
        m_current = 0;
        return {RS_EMPTY};
    }
    m_speed = m_copy.speed;
    m_noOffset = m_copy.noOffset != 0;
    m_offsetX = m_copy.offsetX;
    m_offsetY = m_copy.offsetY;
    m_context.input().asyncKeyState(VK_CANCEL);
    installHook();
    return {RS_OK};
}

LResult Playback::hookProc(int code, WParam wParam, LParam lParam) {
    InputPort& port = m_context.input();
    const XHandle current = m_current;
    LockedMacro macro = lockMacro(current);
    AsyncKeyState ctrlBreak = port.asyncKeyState(VK_CANCEL);
    if (ctrlBreak.down || ctrlBreak.pressedSinceLastRead)
        m_cancel = true;
    const HookHandle hook = m_hook;

    LResult result = 0;
    AfterRecord after = AfterRecord::PlayOn;
    switch (code) {
    case HC_GETNEXT:
        result = nextEvent(macro, lParam);
        break;
    case HC_SKIP:
        after = skipRecord(macro);
        break;
    case HC_SYSMODALOFF:
        m_stopReason = RS_SYSMODAL;
        m_remaining = 0;
        after = AfterRecord::EndPlay;
        break;
    default:
        break;
    }

    // The commands below may free or replace the macro, so it is unlocked first.
    if (macro.bytes)
        xglobal().unlock(current);
    if (after == AfterRecord::PausePrompt) {
        recorderCommand(m_context, REC_PAUSEPROMPT, 0, 0);
        return 0;
    }
    if (after == AfterRecord::EndPlay)
        recorderCommand(m_context, REC_ENDPLAY, 0, 0);
    if (code == HC_SYSMODALON || code == HC_SYSMODALOFF)
        return port.callNextHook(hook, code, wParam, lParam);
    return result;
}

LResult Playback::nextEvent(LockedMacro& macro, LParam lParam) {
    MacroHeader header = macro.header();
    MacroRecord record = macro.valid() ? macro.record(header.playIndex) : MacroRecord{};
    EventMsg event{record.message, record.paramL, record.paramH, record.time};
    if (m_resumeTick && macro.valid()) {
        // The pass counts from the resume, so the next record waits its full time.
        header.kind = *m_resumeTick;
        macro.setHeader(header);
        m_resumeTick.reset();
    }
    if (!m_noOffset) {
        if (isShiftedMessage(event.message)) {
            event.paramL = static_cast<std::uint16_t>(event.paramL + m_offsetX);
            event.paramH = static_cast<std::uint16_t>(event.paramH + m_offsetY);
        } else if (event.message == WM_RECORDER_TIMEDPAUSE) {
            event.message = 0;
            event.time = 0;
        }
    }
    LResult wait = 0;
    const std::uint32_t now = m_context.clock().tickCount();
    if (m_speed == 0) {
        event.time = now;
    } else {
        event.time = macro.valid() ? header.kind + scaledTime(record.time, m_speed) : now;
        auto ahead = static_cast<std::int32_t>(event.time - now);
        wait = ahead > 0 ? ahead : 0;
    }
    if (lParam)
        std::memcpy(reinterpret_cast<void*>(lParam), &event, sizeof event);
    return wait;
}

Playback::AfterRecord Playback::skipRecord(LockedMacro& macro) {
    if (!macro.valid()) {
        if (m_remaining > 0)
            --m_remaining;
        return AfterRecord::EndPlay;
    }
    MacroHeader header = macro.header();
    const std::uint16_t index = header.playIndex;
    // A pause as the last record has nothing left to pause before.
    if (index + 1 < header.recordCount)
        pauseAfter(macro.record(index));
    header.playIndex = static_cast<std::uint16_t>(index + 1);
    macro.setHeader(header);
    if (header.playIndex >= header.recordCount) {
        if (m_remaining > 0)
            --m_remaining;
        return AfterRecord::EndPlay;
    }
    if (m_cancel) {
        m_cancel = false;
        return AfterRecord::PausePrompt;
    }
    return AfterRecord::PlayOn;
}

void Playback::pauseAfter(const MacroRecord& record) {
    if (record.message == WM_RECORDER_TIMEDPAUSE) {
        m_timedPause = true;
        removeHook();
        postMessage(macroStore().mainWindow(), WM_RECORDER_TIMEDPAUSE, record.paramL, 0);
        return;
    }
    if (record.message != WM_KEYUP || (record.paramL & 0xFF) != VK_PAUSE)
        return;
    m_userPause = true;
    sendPauseState(kPlaybackPaused);
    removeHook();
    if (m_keyboardHookInstalled)
        return;
    // An answer of the keyboard procedure cannot keep Enter from the active window on every
    // display; a grab for the time of the pause can.
    InputPort& port = m_context.input();
    port.grabKey(VK_RETURN);
    m_keyboardHook = port.installKeyboardHook(
        [](int c, WParam vk, LParam data) { return static_cast<LResult>(KEYBOARDPROC(c, vk, data)); });
    m_keyboardHookInstalled = true;
}

void Playback::endPendingPauses() {
    // A pause left pending by an ended playback would resume a playback that is gone.
    m_timedPause = false;
    if (m_userPause) {
        m_userPause = false;
        removeKeyboardHook();
        sendPauseState(nullptr);
    }
}

CommandResult Playback::endPlay(std::uint16_t argument, RecorderRequest* request) {
    m_current = 0;
    removeHook();
    if (m_remaining == 0 && m_showStopped)
        m_context.systemModalBox("Macro has stopped playing.", "QuorlCB", ui::MB_OK | ui::MB_ICONEXCLAMATION);
    if (argument != 0)
        m_remaining = 0;
    if (m_remaining > 0) {
        // A next pass that cannot start (its macro was freed meanwhile) still ends the playback
        // with a notification, or the client would wait for it forever.
        if (recorderCommand(m_context, REC_PLAY, 0, reinterpret_cast<std::uintptr_t>(request)) == RS_OK)
            return {RS_OK};
        m_remaining = 0;
    }
    endPendingPauses();
    const RecorderState& state = recorderState();
    postMessage(state.notifyWnd, state.notifyMsg, 0,
                static_cast<LParam>(static_cast<std::int16_t>(m_stopReason)));
    return {RS_OK};
}

CommandResult Playback::pausePrompt() {
    InputPort& port = m_context.input();
    removeHook();
    port.beep(0);
    int answer = m_context.systemModalBox("Playing paused, continue playing ?", "Macro Playing",
                                          ui::MB_YESNO | ui::MB_DEFBUTTON2 | ui::MB_ICONEXCLAMATION);
    if (answer == ui::IDYES) {
        m_cancel = false;
        port.asyncKeyState(VK_CANCEL);
        // A timed or user pause that began with the same record resumes the playback itself.
        if (!m_timedPause && !m_userPause && m_current != 0)
            installHook();
        m_resumeTick = m_context.clock().tickCount();
        recorderState().latestCommand = REC_PLAY;
        return {RS_OK, LatestCommand::Unchanged};
    }
    m_remaining = 0;
    m_showStopped = false;
    m_stopReason = RS_CANCELLED;
    recorderCommand(m_context, REC_ENDPLAY, 0, 0);
    return {RS_OK, LatestCommand::Unchanged};
}

LResult Playback::userPauseKey(int code, WParam virtualKey, LParam keyData) {
    if (virtualKey != VK_RETURN) {
        // The older hook may be a client's KEYBOARDPROC, which comes back here; it holds no
        // next hook of its own, so it answers 0 instead of passing on round and round.
        if (m_passingKeyOn)
            return 0;
        m_passingKeyOn = true;
        LResult result = m_context.input().callNextHook(m_keyboardHook, code, virtualKey, keyData);
        m_passingKeyOn = false;
        return result;
    }
    if (!(static_cast<std::uint32_t>(keyData) & KeyDataPreviouslyDown))
        return 1;
    removeKeyboardHook();
    installHook();
    m_userPause = false;
    sendPauseState(nullptr);
    return 1;
}

void Playback::timedPauseDone() {
    if (!m_timedPause)
        return;
    m_resumeTick = m_context.clock().tickCount();
    m_timedPause = false;
    installHook();
}

} // namespace tarv::rec

intptr_t JOURNALPLAYBACKPROC(int32_t code, uintptr_t wParam, intptr_t lParam) {
    return tarv::rec::hookContext().playback().hookProc(code, wParam, lParam);
}

void TIMEPAUSEDONE(void) {
    tarv::rec::hookContext().playback().timedPauseDone();
}
