// The main form on an offscreen display, with scripted boxes, virtual time and fakes for the
// recorder library, the event runner and SaveAll.
#pragma once

#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/app/event_form.h"
#include "scheduler/app/recorder_link.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/engine/recurrence.h"
#include "scheduler/resources/resource_ids.h"
#include "tests/platform/ui/qt_test_app.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace tarv::test {

// Logs calls as text in the order they arrive, so a test can compare names, arguments and sequence
// together. saveRecordFile is the exception: it leaves no entry.
struct FakeRecorder : RecorderLink {
    std::vector<std::string> calls;
    // The number logOn hands out. getRecordFile logs the number it is given, so a test can see
    // whether the form passes this one back.
    std::uint16_t client = 3;
    Hwnd window = 0;
    std::uint16_t logOn(std::uint16_t slotCount, Hwnd mainWindow, std::uintptr_t) override {
        calls.push_back("RECORDERLOGON " + std::to_string(slotCount));
        window = mainWindow;
        return client;
    }
    void setMacroTiming(std::uint16_t value) override {
        calls.push_back("SETMACROTIMING " + std::to_string(value));
    }
    // The call is logged before the result is returned, so an attempt shows up even when a test
    // has set recordFileRead to an error.
    Status getRecordFile(std::uint16_t c, const std::string& path) override {
        calls.push_back("GETRECORDFILE " + std::to_string(c) + " " + path);
        return recordFileRead;
    }
    Status saveRecordFile(std::uint16_t, const std::string&) override { return {}; }
    Status recordFileRead;
    void timePauseDone() override { calls.push_back("TIMEPAUSEDONE"); }
};

// Notes the title instead of running the command, so a due event leaves a trace in runs and starts
// no process.
struct FakeRunner : EventRunner {
    std::vector<std::string> runs;
    void runEvent(CEvent& event) override { runs.push_back(event.m_strTitle); }
};

// Local time in UTC so the tests read the same everywhere.
inline std::time_t at(int year, int month, int day, int hour, int minute, int second) {
    std::tm fields{};
    // tm counts years from 1900 and months from 0, so July 1995 becomes 95 and 6. timegm then
    // reads the fields as UTC whatever TZ says.
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    return timegm(&fields);
}

// The constructor prepares the clock and empty data, the test adds events and adjusts the members
// below, and start() opens the form. Members that start() hands over by assignment, such as
// startShow or password, have to be set before it; saveResult is read at each save and can change
// later.
class FormTest : public ::testing::Test {
  protected:
    FormTest() {
        offscreenApp();
        attachMessageLoop(&loop);
        // tzset makes the C library take up the new TZ; local times computed after it agree with
        // the UTC moments from at().
        setenv("TZ", "UTC", 1);
        tzset();
        theBaseData.clear();
        theBaseData.m_nMacroTiming = 0;
        // Monday 10 July 1995, 10:00:10.
        loop.clock().setNow(at(1995, 7, 10, 10, 0, 10));
    }
    ~FormTest() override {
        // The form goes first, while the events and the attached loop are still there for its
        // destructor. The loop is detached last, before the member itself is destroyed.
        form.reset();
        theBaseData.clear();
        attachMessageLoop(nullptr);
    }

    // A failed ASSERT_TRUE here returns from start() only; the test body goes on unless it checks
    // for a fatal failure itself.
    void start() {
        FormServices services;
        services.recorder = &recorder;
        services.runner = &runner;
        services.saveAll = [this] {
            ++saves;
            return saveResult;
        };
        services.eventFileLoad = eventFileLoad;
        services.macroFilePath = macroFilePath;
        services.helpDirectory = "/help";
        services.startShow = startShow;
        services.macros = macros;
        services.password = password;
        services.eventDeleted = [this](const std::string& title) { deletedTitles.push_back(title); };
        form = std::make_unique<CEventForm>(context, std::move(services));
        ASSERT_TRUE(form->Create());
    }

    // Puts the event straight into theBaseData, which takes ownership, and returns a reference to
    // it. The default start is 10:01 AM, in the minute after the clock's 10:00:10, so a short
    // advance makes it due.
    CEvent& addEvent(const std::string& title, const std::string& command, const char* frequency = "Once",
                     StartFields startFields = {1995, 7, 10, 10, 1, Meridiem::AM}) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = title;
        event->m_strCommand = command;
        BuildPattern(event->m_time, startFields, std::string_view(frequency));
        return theBaseData.addEvent(std::move(event));
    }

    // Dereferences both the form and its window, so it can be used only after start() has
    // succeeded.
    ui::DialogWindow& w() { return *form->window(); }
    // Scales to thousandths: 50 becomes 50000. The count must not be negative, because the
    // unsigned cast would wrap it into a huge advance.
    void seconds(int count) { loop.advance(static_cast<std::uint32_t>(count) * 1000u); }
    void selectTitle(const std::string& title) {
        int index = w().findItem(res::IDC_TITLE, title, ui::CaseSensitivity::Sensitive);
        // Stops before chooseItem when the title is not listed, so a negative index is never
        // chosen.
        ASSERT_GE(index, 0) << title;
        w().chooseItem(res::IDC_TITLE, index);
    }

    // Declaration order matters from here: boxes points at qt, and context is built from loop and
    // boxes, so each must already exist when the next is constructed.
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    ui::ScriptedUi boxes{&qt};
    AppContext context{loop.clock(), loop, boxes};
    FakeRecorder recorder;
    FakeRunner runner;
    int saves = 0;
    std::vector<std::string> deletedTitles;
    Status saveResult;
    Status eventFileLoad;
    std::string macroFilePath = "/data/tarvex.tvm";
    ui::ShowCommand startShow = ui::ShowCommand::Normal;
    // The macro dialogs' needs; without them Macros stops after its checks.
    MacroControl* macros = nullptr;
    PasswordKeeper* password = nullptr;
    std::unique_ptr<CEventForm> form;
};

} // namespace tarv::test
