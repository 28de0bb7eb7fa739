#include "recorder/hooks/message_hooks.h"

#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"
#include "recorder/tarvhook.h"

#include "platform/core/window_messages.h"

namespace tarv::rec {

namespace {

bool journalHookInstalled(HookContext& context) {
    return context.recording().hookInstalled() || context.playback().hookInstalled();
}

std::uint16_t releaseOf(std::uint16_t press) {
    switch (press) {
    case WM_LBUTTONDOWN:
        return WM_LBUTTONUP;
    case WM_RBUTTONDOWN:
        return WM_RBUTTONUP;
    case WM_MBUTTONDOWN:
        return WM_MBUTTONUP;
    default:
        return 0;
    }
}

} // namespace

} // namespace tarv::rec

using namespace tarv;
using namespace tarv::rec;

// On X11 a nonzero answer cannot swallow the key: the display has delivered it by the time the
// procedure hears of it. Only the user pause keeps Enter back, with a grab.
intptr_t KEYBOARDPROC(int32_t code, uintptr_t wParam, intptr_t lParam) {
    HookContext& context = hookContext();
    if (context.playback().userPauseActive())
        return context.playback().userPauseKey(code, wParam, lParam);
    const auto keyData = static_cast<std::uint32_t>(lParam);
    // The library holds no next keyboard hook here, so passing on answers 0.
    if (journalHookInstalled(context) || code != HC_ACTION ||
        (keyData & (KeyDataPreviouslyDown | KeyDataReleased)))
        return 0;
    const Hwnd main = macroStore().mainWindow();
    sendMessage(main, WM_RECORDER_KEYACTIVITY, 0, 0);
    const auto vk = static_cast<std::uint8_t>(wParam);
    if (vk == VK_SHIFT || vk == VK_CONTROL || vk == VK_MENU || vk == VK_RMENU)
        return 0;
    InputPort& port = context.input();
    std::uint16_t modifiers = 0;
    if (port.asyncKeyState(VK_MENU).down)
        modifiers |= 0x20;
    if (port.asyncKeyState(VK_CONTROL).down)
        modifiers |= 0x40;
    if (port.asyncKeyState(VK_SHIFT).down)
        modifiers |= 0x80;
    return sendMessage(main, WM_RECORDER_HOTKEY, vk, modifiers) != 0 ? 1 : 0;
}

// As with keys, X11 cannot hold back a button the procedure asks to swallow.
intptr_t MOUSEPROC(int32_t code, uintptr_t wParam, intptr_t lParam) {
    HookContext& context = hookContext();
    MessageHookState& state = context.messageHooks();
    if (journalHookInstalled(context) || code != HC_ACTION)
        return 0;
    const auto message = static_cast<std::uint16_t>(wParam);
    if (std::uint16_t release = releaseOf(message)) {
        const auto* info = reinterpret_cast<const MouseHookStruct*>(lParam);
        std::uint32_t point =
            info ? makeLong(static_cast<std::uint16_t>(info->x), static_cast<std::uint16_t>(info->y)) : 0;
        if (sendMessage(macroStore().mainWindow(), WM_RECORDER_HOTCLICK, message,
                        static_cast<LParam>(point)) == 0)
            return 0;
        state.pendingRelease = release;
        return 1;
    }
    if (message == WM_LBUTTONUP || message == WM_RBUTTONUP || message == WM_MBUTTONUP) {
        if (message != state.pendingRelease)
            return 0;
        state.pendingRelease = 0;
        return 1;
    }
    return 0;
}

intptr_t SHELLPROC(int32_t code, uintptr_t wParam, intptr_t) {
    if (code == HSHELL_WINDOWCREATED) {
        postMessage(macroStore().mainWindow(), WM_RECORDER_WINDOWCREATED, wParam, 0);
        return 0;
    }
    if (code == HSHELL_WINDOWDESTROYED) {
        sendMessage(macroStore().mainWindow(), WM_RECORDER_WINDOWDESTROYED, wParam, 0);
        return 0;
    }
    return 0;
}

uint16_t INSTALLMESSAGEHOOKS(uint16_t install) {
    MessageHookState& state = hookContext().messageHooks();
    if (install == 0) {
        state.callWndHook = 0;
        state.getMsgHook = 0;
        return 0;
    }
    if (state.getMsgHook != 0)
        return static_cast<uint16_t>(loWord(state.getMsgHook) | hiWord(state.getMsgHook));
    state.callWndHook = state.nextToken++;
    state.getMsgHook = state.nextToken++;
    return loWord(state.getMsgHook);
}

// Nothing is chained behind these procedures in this layer: the next hook's result is 0.
intptr_t GETMSGPROC(int32_t, uintptr_t, intptr_t) {
    return 0;
}
intptr_t CALLWNDPROC(int32_t, uintptr_t, intptr_t) {
    return 0;
}
