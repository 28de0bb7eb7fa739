#include "recorder/hooks/recording.h"

#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"

#include "platform/core/window_messages.h"

#include <cstring>

namespace tarv::rec {

namespace {

constexpr std::uint16_t kBlockFlags = MemFlags::Movable | MemFlags::ZeroInit;
const char kRecordingPaused[] = " r.P ";

MacroHeader readHeader(const void* block) {
    MacroHeader header;
    std::memcpy(&header, block, sizeof header);
    return header;
}

MacroRecord* records(void* block) {
    return reinterpret_cast<MacroRecord*>(static_cast<std::uint8_t*>(block) + sizeof(MacroHeader));
}

bool isButtonDown(std::uint16_t message) {
    return message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN;
}

bool isButton(std::uint16_t message) {
    return isButtonDown(message) || message == WM_LBUTTONUP || message == WM_RBUTTONUP ||
           message == WM_MBUTTONUP;
}

bool isModifier(std::uint8_t vk) {
    return vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_RMENU;
}

// Times count from the first record. Asked to, the closing click goes with the moves around it
// (the click that stopped the recording); a modifier press left at the end (the Ctrl of
// Ctrl+Break) goes too. Returns the number of records kept.
std::uint32_t normaliseRecords(MacroRecord* list, std::uint32_t count, bool trimClick) {
    if (count > 0) {
        const std::uint32_t first = list[0].time;
        for (std::uint32_t i = count - 1; i >= 1; --i)
            list[i].time -= first;
        list[0].time = 0;
    }
    if (trimClick) {
        bool press = false;
        bool release = false;
        while (count > 1) {
            const std::uint16_t message = list[count - 1].message;
            if (message == WM_MOUSEMOVE) {
            } else if (message == WM_LBUTTONDOWN && !press) {
                press = true;
            } else if (message == WM_LBUTTONUP && !release) {
                release = true;
            } else {
                break;
            }
            --count;
        }
    }
    while (count > 1 && list[count - 1].message == WM_KEYDOWN && isModifier(list[count - 1].paramL & 0xFF))
        --count;
    return count;
}

void sendPauseState(const char* text) {
    const RecorderState& state = recorderState();
    sendMessage(state.notifyWnd, WM_RECORDER_PAUSESTATE, 0, reinterpret_cast<LParam>(text));
}

} // namespace

CommandResult Recording::record(RecorderRequest* request) {
    if (m_context.playbackEngine().isPlaying())
        return {RS_BUSY};
    if (!request)
        return {RS_NOSLOT, LatestCommand::Unchanged};
    // Nothing would reach the hook: the slot keeps its macro rather than an empty recording.
    if (!m_context.inputAvailable() || !m_context.recordingAvailable())
        return {RS_BUSY, LatestCommand::Unchanged};
    m_pause = Pause::Running;
    recorderState().notifyWnd = request->notifyWnd;
    recorderState().notifyMsg = request->notifyMsg;
    m_stopReason = RS_OK;

    MacroStore& store = macroStore();
    auto client = MacroStore::clientIndex(request->client);
    int slot = -1;
    if (client)
        slot = request->macro ? request->macro - 1 : store.firstFreeSlot(*client);
    // A macro number beyond the row names no slot that could hold the recording.
    if (!client || slot < 0 || slot >= store.capacity(*client))
        return {RS_NOSLOT, LatestCommand::Unchanged};
    request->macro = static_cast<std::uint16_t>(slot + 1);

    m_keys = request->recordFlags & 1;
    m_buttons = request->recordFlags & 2;
    m_moves = request->recordFlags & 4;

    MemHandle buffer = memAlloc(kBlockFlags, sizeof(MacroHeader));
    if (!buffer)
        return {RS_NOMEMORY};
    store.freeSlot(*client, slot);
    store.setSlot(*client, slot, buffer);
    m_buffer = buffer;
    m_client = *client;
    m_slot = slot;
    m_firstButton = false;
    // A modifier held when the last recording stopped would otherwise swallow the next press.
    m_heldModifier = 0;
    m_modifierCount = 0;
    if (!m_hookInstalled) {
        m_hook = m_context.input().installJournalRecordHook([](int code, WParam wParam, EventMsg* event) {
            return static_cast<LResult>(JOURNALRECORDPROC(code, wParam, reinterpret_cast<intptr_t>(event)));
        });
        m_hookInstalled = true;
    }
    return {RS_OK};
}

void Recording::removeHook() {
    if (m_hookInstalled)
        m_context.input().removeHook(m_hook);
    m_hookInstalled = false;
}

void Recording::shutdown() {
    removeHook();
    m_hook = 0;
}

std::uint16_t Recording::recordCount() {
    void* block = memLock(m_buffer);
    std::uint16_t count = block ? readHeader(block).recordCount : 0;
    memUnlock(m_buffer);
    return count;
}

bool Recording::append(const EventMsg& event) {
    std::uint16_t count = recordCount();
    auto size = static_cast<std::uint32_t>(sizeof(MacroHeader) + (count + 1) * sizeof(MacroRecord));
    if (!memReAlloc(m_buffer, size, MemFlags::Movable))
        return false;
    void* block = memLock(m_buffer);
    std::memcpy(records(block) + count, &event, sizeof(MacroRecord));
    ++count;
    std::memcpy(block, &count, sizeof count);
    memUnlock(m_buffer);
    return true;
}

LResult Recording::passOn(int code, WParam wParam, LParam lParam) {
    return m_context.input().callNextHook(m_hook, code, wParam, lParam);
}

void Recording::stopFromHook(RecorderStatus reason) {
    m_stopReason = reason;
    RecorderRequest none{};
    recorderCommand(m_context, REC_STOPRECORD, 0, reinterpret_cast<std::uintptr_t>(&none));
}

LResult Recording::hookProc(int code, WParam wParam, LParam lParam) {
    if (!m_hookInstalled)
        return 0;
    if (code == HC_SYSMODALON) {
        m_systemModal = true;
        return passOn(code, wParam, lParam);
    }
    if (code == HC_SYSMODALOFF) {
        m_systemModal = false;
        m_stopReason = RS_SYSMODAL;
        stopFromHook(RS_SYSMODAL);
        return 0;
    }
    if (code != HC_ACTION || lParam == 0)
        return 0;
    if (m_systemModal)
        return passOn(code, wParam, lParam);

    EventMsg event;
    std::memcpy(&event, reinterpret_cast<const void*>(lParam), sizeof event);
    const auto vk = static_cast<std::uint8_t>(event.paramL & 0xFF);
    const std::uint16_t message = event.message;
    if (heldByPause(message, vk))
        return passOn(code, wParam, lParam);
    if (message == WM_KEYDOWN && vk == VK_CANCEL) {
        stopFromHook(RS_OK);
        return 0;
    }
    if (!wanted(message, vk))
        return passOn(code, wParam, lParam);

    RecorderStatus failure = RS_OK;
    if (recordCount() >= kMaxRecordedRecords)
        failure = RS_FULL;
    else if (!append(event))
        failure = RS_NOMEMORY;
    if (failure == RS_OK)
        return 0;
    // The stop removes the hook, so the chain is passed on from the handle held before it.
    HookHandle hook = m_hook;
    stopFromHook(failure);
    return m_context.input().callNextHook(hook, code, wParam, lParam);
}

bool Recording::heldByPause(std::uint16_t message, std::uint8_t vk) {
    if (isKeyMessage(message) && vk == VK_PAUSE) {
        if (message == WM_KEYDOWN && m_pause != Pause::Running)
            return true;
        if (message == WM_KEYUP) {
            m_context.input().beep(-1);
            if (m_pause != Pause::Running) {
                sendPauseState(nullptr);
                m_pause = Pause::Running;
                return true;
            }
            m_pause = Pause::Begins;
            sendPauseState(kRecordingPaused);
        }
    }
    // The release that begins a pause is itself recorded, so playback pauses at it.
    if (m_pause == Pause::Begins) {
        m_pause = Pause::Paused;
        return false;
    }
    return m_pause == Pause::Paused;
}

bool Recording::wanted(std::uint16_t message, std::uint8_t vk) {
    // A release before any record is that of a key pressed before the recording started.
    if (message == WM_KEYUP && recordCount() == 0)
        return false;
    bool keep = true;
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // A held Shift, Ctrl or Alt repeats its press; one press record is enough.
        if (m_modifierCount != 0 && vk == m_heldModifier) {
            ++m_modifierCount;
            return false;
        }
        if (isModifier(vk)) {
            ++m_modifierCount;
            m_heldModifier = vk;
        }
        keep = m_keys;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        m_heldModifier = 0;
        m_modifierCount = 0;
        keep = m_keys;
    } else if (message == WM_MOUSEMOVE) {
        keep = m_moves;
    } else if (isButton(message)) {
        keep = m_buttons;
    }
    if (!keep)
        return false;
    // The pointer's way to the first press is not part of the macro.
    if (!m_firstButton) {
        if (message == WM_MOUSEMOVE)
            return false;
        if (isButtonDown(message))
            m_firstButton = true;
    }
    return true;
}

void Recording::keepInSlot(void* block) {
    const std::uint32_t size = memSize(m_buffer);
    XHandle copy = xglobal().alloc(kBlockFlags, size);
    void* copyBytes = copy ? xglobal().lock(copy) : nullptr;
    if (copyBytes) {
        std::memcpy(copyBytes, block, size);
        xglobal().unlock(copy);
        memUnlock(m_buffer);
        memFree(m_buffer);
        macroStore().setSlot(m_client, m_slot, copy);
    } else {
        // No room for the copy: the working buffer is a valid macro block, so it stays.
        xglobal().free(copy);
        memUnlock(m_buffer);
    }
    m_buffer = 0;
}

CommandResult Recording::stopRecord(RecorderRequest* request) {
    if (!m_buffer)
        return {RS_NOTRECORDING};
    // A stop that follows a play command is the play's own key release reaching the client;
    // the recording goes on until the next stop.
    if (recorderState().latestCommand == REC_PLAY)
        return {RS_OK};
    removeHook();

    void* block = memLock(m_buffer);
    MacroHeader header = readHeader(block);
    const std::uint32_t count =
        normaliseRecords(records(block), header.recordCount, request && request->trimClick);
    header.recordCount = static_cast<std::uint16_t>(count);
    std::memcpy(block, &header, sizeof header);
    keepInSlot(block);

    MacroStore& store = macroStore();
    RecorderStatus status = RS_OK;
    if (request && request->discard) {
        store.freeSlot(m_client, m_slot);
        status = RS_DISCARDED;
    } else if (count == 0) {
        store.freeSlot(m_client, m_slot);
        status = RS_EMPTY;
    } else if (m_stopReason == RS_FULL) {
        status = RS_FULL;
    }
    const RecorderState& state = recorderState();
    postMessage(state.notifyWnd, state.notifyMsg, static_cast<WParam>(m_slot + 1),
                static_cast<LParam>(static_cast<std::int16_t>(status)));
    return {status};
}

} // namespace tarv::rec

intptr_t JOURNALRECORDPROC(int32_t code, uintptr_t wParam, intptr_t lParam) {
    return tarv::rec::hookContext().recording().hookProc(code, wParam, lParam);
}
