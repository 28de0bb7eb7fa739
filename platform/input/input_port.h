// The input port: system-wide hooks on the user's keyboard and mouse, and the injection of
// played-back input. Hook procedures are called on the event loop's thread, never concurrently.
#pragma once

#include "platform/core/types.h"
#include "platform/input/event_msg.h"

#include <cstdint>
#include <functional>
#include <string>

namespace tarv {

using HookHandle = std::uint32_t; // 0 is none

using JournalProc = std::function<LResult(int code, WParam wParam, EventMsg* event)>;
using KeyboardProc = std::function<LResult(int code, WParam virtualKey, LParam keyData)>;
using MouseProc = std::function<LResult(int code, WParam message, MouseHookStruct* info)>;
using ShellProc = std::function<LResult(int code, WParam window, LParam lParam)>;

struct AsyncKeyState {
    bool down = false;
    bool pressedSinceLastRead = false;
};

class InputPort {
  public:
    virtual ~InputPort();

    // A journal-record procedure is offered every key, button and motion event (HC_ACTION).
    virtual HookHandle installJournalRecordHook(JournalProc proc) = 0;
    // While a journal-playback procedure is installed the port asks it for events (HC_GETNEXT),
    // waits the delay it answers, injects the event and reports it played (HC_SKIP).
    virtual HookHandle installJournalPlaybackHook(JournalProc proc) = 0;
    virtual HookHandle installKeyboardHook(KeyboardProc proc) = 0;
    virtual HookHandle installMouseHook(MouseProc proc) = 0;
    virtual HookHandle installShellHook(ShellProc proc) = 0;
    // False for an unknown handle.
    virtual bool removeHook(HookHandle hook) = 0;
    // Calls the hook of the same kind installed before this one; 0 when there is none.
    virtual LResult callNextHook(HookHandle hook, int code, WParam wParam, LParam lParam) = 0;

    // Down now, and pressed since the last read of this key (the read clears that mark).
    virtual AsyncKeyState asyncKeyState(std::uint8_t virtualKey) = 0;
    // Alert value as the system's message beep takes it (-1 the speaker, 0 the default sound).
    virtual void beep(int alert) = 0;

    // Keeps the key from reaching applications until released again; hooks still see it.
    // Answers to hook procedures cannot swallow events on every backend, a grab can.
    virtual bool grabKey(std::uint8_t virtualKey) = 0;
    virtual void releaseKey(std::uint8_t virtualKey) = 0;

    // Brackets a system-modal box of the caller: installed journal procedures hear
    // HC_SYSMODALON and HC_SYSMODALOFF.
    virtual void beginSystemModal() = 0;
    virtual void endSystemModal() = 0;

    // Why macros can be neither recorded nor played through this port, in words for the user;
    // empty when they can.
    virtual std::string unavailableReason() const { return {}; }
    // Why macros cannot be recorded although they play (a Wayland session without Xwayland);
    // empty when they can.
    virtual std::string recordingUnavailableReason() const { return {}; }
};

} // namespace tarv
