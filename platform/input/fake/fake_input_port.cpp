/*
 * Plays the keyboard, mouse and display server for a test. Scripted user input is stamped, passed
 * to the hooks through deliverInput and then added to the application's list unless a grab holds
 * it back; injected events join that list first and reach the record hook afterwards.
 */
#include "platform/input/fake/fake_input_port.h"

namespace tarv::fake {

FakeInputPort::FakeInputPort(VirtualEventLoop& loop) : InputPortBase(loop, loop.clock()) {}

void FakeInputPort::userInput(EventMsg event) {
    event.time = clock().tickCount();
    // A grab taken before the event holds it back even if a hook releases the grab meanwhile.
    bool grabbed =
        isKeyMessage(event.message) && m_grabs.count(static_cast<std::uint8_t>(event.paramL & 0xFF));
    deliverInput(event, InputOrigin::User);
    if (!grabbed)
        m_application.push_back(event);
}

void FakeInputPort::scheduleUserInput(std::uint32_t delayMs, EventMsg event) {
    loop().startTimer(delayMs, TimerMode::SingleShot, [this, event] { userInput(event); });
}

void FakeInputPort::keyDown(std::uint8_t virtualKey, std::uint8_t scanCode) {
    bool alt = isKeyDown(VK_MENU) && !isKeyDown(VK_CONTROL);
    // The press of Alt itself comes before Alt counts as down, hence the second test; while Ctrl
    // is down too, other keys stay plain.
    std::uint16_t message = alt || virtualKey == VK_MENU ? WM_SYSKEYDOWN : WM_KEYDOWN;
    // Key 0x41 with scan code 0x1E packs to 0x1E41; userInput overwrites the zero time.
    userInput(EventMsg{message, static_cast<std::uint16_t>(virtualKey | scanCode << 8), 1, 0});
}

void FakeInputPort::keyUp(std::uint8_t virtualKey, std::uint8_t scanCode) {
    // Read before the release is delivered, so letting go of Alt alone still gives WM_SYSKEYUP.
    bool alt = isKeyDown(VK_MENU) && !isKeyDown(VK_CONTROL);
    std::uint16_t message = alt ? WM_SYSKEYUP : WM_KEYUP;
    userInput(EventMsg{message, static_cast<std::uint16_t>(virtualKey | scanCode << 8), 1, 0});
}

void FakeInputPort::ctrlBreak() {
    keyDown(VK_CONTROL);
    keyDown(VK_CANCEL);
    keyUp(VK_CANCEL);
    keyUp(VK_CONTROL);
}

bool FakeInputPort::grabKey(std::uint8_t virtualKey) {
    m_grabs.insert(virtualKey);
    return true;
}

void FakeInputPort::inject(const EventMsg& event) {
    m_injections.push_back(Injection{event, clock().tickCount(), clock().monotonicTime(), 0});
    m_application.push_back(event);
    // A display server shows injected events to its recorders too.
    deliverInput(event, InputOrigin::Injected);
}

void FakeInputPort::flushInjected() {
    ++m_flushes;
    // Walks back from the newest and stops at the first one already numbered, so an injection
    // keeps the flush that sent it.
    for (auto it = m_injections.rbegin(); it != m_injections.rend() && it->flush == 0; ++it)
        it->flush = m_flushes;
}

void FakeInputPort::clearCaptures() {
    m_injections.clear();
    m_application.clear();
    m_beeps.clear();
}

} // namespace tarv::fake
