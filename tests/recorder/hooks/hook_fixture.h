// A logged-on client with a main window and a notification window, on virtual time, a fake
// input port and scripted message boxes, in a hook context of the test's own; every test starts
// from an idle library.
#pragma once

#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/input/fake/fake_input_port.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "recorder/hooks/hook_context.h"
#include "recorder/store/macro_block.h"
#include "recorder/store/macro_store.h"
#include "recorder/tarvhook.h"
#include "tests/recorder/macro_store_support.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tarv::test {

struct Received {
    Message message;
    WParam wParam;
    LParam lParam;
    std::string pauseText; // WM_RECORDER_PAUSESTATE: the text lParam points to, "" for 0
    std::uint32_t tick;
};

// Stores what it is sent and replies with answer, which a test sets to a nonzero value to play a
// client that swallows a mouse press. Holds the clock by reference, so the clock must outlive it.
struct RecordingWindow : WindowHandler {
    explicit RecordingWindow(const Clock& clock) : clock(clock) {}
    const Clock& clock;
    std::vector<Received> received;
    LResult answer = 0;
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override {
        Received r{message, wParam, lParam, {}, clock.tickCount()};
        // The text is copied during the call, since the pointer need not stay valid after it.
        if (message == WM_RECORDER_PAUSESTATE && lParam)
            r.pauseText = reinterpret_cast<const char*>(lParam);
        received.push_back(r);
        return answer;
    }
    std::vector<Received> only(Message message) const {
        std::vector<Received> matching;
        for (const Received& r : received) {
            if (r.message == message)
                matching.push_back(r);
        }
        return matching;
    }
};

// The time counts from the start of the macro, not from the record before.
inline MacroRecord keyRecord(std::uint16_t message, std::uint8_t vk, std::uint32_t time = 0) {
    return MacroRecord{message, vk, 1, time};
}

class HookTest : public ::testing::Test {
  public:
    // QUORLMAIN and the log-on follow once mainWnd is registered, because both are given its
    // handle. The request is left ready for one pass at the recorded speed.
    void SetUp() override {
        attachMessageLoop(&loop);
        rec::installHookContext(&context);
        mainWnd = registerWindow(mainWindow);
        notifyWnd = registerWindow(notifyWindow);
        QUORLMAIN(mainWnd);
        client = RECORDERLOGON(16, mainWnd, 0);
        ASSERT_NE(client, 0);
        request.client = client;
        request.repeat = 1;
        request.speed = 100;
        request.notifyWnd = notifyWnd;
        request.notifyMsg = WM_RECORDER_NOTIFY;
        loop.clock().setTickCount(100000);
    }
    // Shutting down ends what still plays, and the pump then delivers posted messages while both
    // windows are registered. The recorder state outlives the fixture, so it is reset by hand; the
    // context and the loop are uninstalled last, before the members they point to are destroyed.
    void TearDown() override {
        SHUTDOWNRECORDER();
        loop.pump();
        FREEMACROS(client);
        rec::recorderState() = rec::RecorderState{};
        unregisterWindow(mainWnd);
        unregisterWindow(notifyWnd);
        resetMemoryLimit();
        rec::installHookContext(nullptr);
        attachMessageLoop(nullptr);
    }

    // The library writes results into the same request, such as kindPlayed, and a later command
    // reuses whatever fields a test set before.
    RecorderStatus command(std::uint16_t number, std::uint16_t argument = 0) {
        return RECORDER(number, argument, reinterpret_cast<std::uintptr_t>(&request));
    }

    // Stores an event macro; returns its macro number.
    std::uint16_t storeMacro(const std::vector<MacroRecord>& records) {
        return test::storeEventMacro(client, records);
    }

    // The records of a stored macro, by its recordCount.
    std::vector<MacroRecord> macroRecords(std::uint16_t macro) {
        return test::storedEventRecords(client, macro);
    }

    fake::VirtualEventLoop loop;
    fake::FakeInputPort input{loop};
    ui::ScriptedUi boxes;
    // Built from the loop, boxes and input above, so it has to be declared after them.
    rec::HookContext context{{loop.clock(), loop, boxes, input}};
    RecordingWindow mainWindow{loop.clock()};
    RecordingWindow notifyWindow{loop.clock()};
    Hwnd mainWnd = 0;
    Hwnd notifyWnd = 0;
    std::uint16_t client = 0;
    RecorderRequest request{};
};

} // namespace tarv::test
