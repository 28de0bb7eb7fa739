// Save Event and Delete Event on the real main form (offscreen) holding a long event list, with
// the event file written to a scratch directory as every change writes it.
#include "bench/support/bench_events.h"
#include "platform/core/fake/virtual_time.h"
#include "platform/core/window_messages.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "scheduler/app/app_context.h"
#include "scheduler/app/event_form.h"
#include "scheduler/app/recorder_link.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_file.h"
#include "scheduler/engine/event_runner.h"
#include "scheduler/resources/resource_ids.h"
#include "tests/platform/ui/qt_test_app.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace tarv {
namespace {

// Stands in for the recorder: logging on yields client 1 and the rest does nothing, so no recorder
// work enters the measured times.
struct NoRecorder final : RecorderLink {
    std::uint16_t logOn(std::uint16_t, Hwnd, std::uintptr_t) override { return 1; }
    void setMacroTiming(std::uint16_t) override {}
    Status getRecordFile(std::uint16_t, const std::string&) override { return {}; }
    Status saveRecordFile(std::uint16_t, const std::string&) override { return {}; }
    void timePauseDone() override {}
};

// Running an event has no effect, so none of the form's events can start a program during a
// measurement.
struct NoRunner final : EventRunner {
    void runEvent(CEvent&) override {}
};

std::string scratchDirectory() {
    char pattern[] = "/tmp/tarvex-form-bench-XXXXXX";
    // mkdtemp writes the unique name over the X's, so the pattern must be a writable array. The
    // result points into that local array and is copied into the returned string.
    const char* made = mkdtemp(pattern);
    return made ? made : "/tmp";
}

// The form with count events, as after a start with that event file.
struct Form {
    // The event list is global, so only one Form may exist at a time. It is emptied first, in case
    // something was left in it, and filled before the form is created, which therefore starts with
    // the whole list.
    explicit Form(int count) {
        test::offscreenApp();
        attachMessageLoop(&loop);
        theBaseData.clear();
        loop.clock().setNow(std::time(nullptr));
        bench::addManyEvents(theBaseData, count);
        // Boxes are answered Yes at once, since nobody is there to confirm a deletion.
        boxes.onBox([](const ui::MessageBox&) { return ui::IDYES; });
        FormServices services;
        services.recorder = &recorder;
        services.runner = &runner;
        // Each save of the list goes through the real event file in the scratch directory, so its
        // cost is part of the figures. The lambda holds this, so a Form must stay where it was
        // built.
        services.saveAll = [this] { return file.SaveAll(); };
        form = std::make_unique<CEventForm>(context, std::move(services));
        // A failed Create leaves form null, which the benchmarks check before they use the window.
        if (!form->Create())
            form.reset();
    }
    // The form goes first, while the events, loop and services it was given still exist. The loop
    // is detached before it is destroyed as a member.
    ~Form() {
        form.reset();
        theBaseData.clear();
        attachMessageLoop(nullptr);
        std::filesystem::remove_all(directory);
    }

    ui::DialogWindow& window() { return *form->window(); }
    // As the user does it: a title typed into the box, then the button.
    void save(const std::string& title) {
        window().setText(res::IDC_TITLE, title);
        window().click(res::IDC_SAVE);
    }
    void remove(const std::string& title) {
        // The title is matched with its case, so a title differing only in case is not picked for
        // deletion.
        window().chooseItem(res::IDC_TITLE,
                            window().findItem(res::IDC_TITLE, title, ui::CaseSensitivity::Sensitive));
        window().click(res::IDC_DELETE);
    }

    // Measured runs must do the whole command, not stop at a refusal.
    bool savesAndRemoves() {
        // With 10,000 events the count must go to 10,001 after the save and back to 10,000 after
        // the delete, with exactly one message box over the two.
        const std::size_t before = theBaseData.m_events.size();
        save("A new event");
        const bool saved = theBaseData.m_events.size() == before + 1;
        remove("A new event");
        return saved && theBaseData.m_events.size() == before && boxes.boxes().size() == 1;
    }

    // Members are in order of need: boxes takes qt, context takes loop and boxes, file takes
    // directory. Keep form last, so that it is built after, and destroyed before, what it refers
    // to.
    fake::VirtualEventLoop loop;
    ui::QtUi qt;
    ui::ScriptedUi boxes{&qt};
    AppContext context{loop.clock(), loop, boxes};
    NoRecorder recorder;
    NoRunner runner;
    std::string directory = scratchDirectory();
    EventFile file{theBaseData, directory};
    std::unique_ptr<CEventForm> form;
};

void BM_SaveEvent(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    if (!form.form) {
        state.SkipWithError("the form could not be built");
        return;
    }
    // Besides checking the commands, this gets the first save and delete done outside the timed
    // loop.
    if (!form.savesAndRemoves()) {
        state.SkipWithError("Save Event or Delete Event did nothing");
        return;
    }
    for (auto _ : state) {
        form.save("A new event");
        // Deleting the new event, untimed, brings the list back to its starting length, so each
        // save meets the same number of events and a title not yet in use.
        state.PauseTiming();
        form.remove("A new event");
        state.ResumeTiming();
    }
    state.counters["events"] = static_cast<double>(state.range(0));
}
// Runs for at least one second of measured time, and the paused halves do not count towards it.
BENCHMARK(BM_SaveEvent)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1);

void BM_DeleteEvent(benchmark::State& state) {
    Form form(static_cast<int>(state.range(0)));
    if (!form.form) {
        state.SkipWithError("the form could not be built");
        return;
    }
    if (!form.savesAndRemoves()) {
        state.SkipWithError("Save Event or Delete Event did nothing");
        return;
    }
    for (auto _ : state) {
        // Here the save is the untimed half: it supplies the event that the timed delete removes,
        // so every delete starts from one event more than the argument.
        state.PauseTiming();
        form.save("A new event");
        state.ResumeTiming();
        form.remove("A new event");
    }
    state.counters["events"] = static_cast<double>(state.range(0));
}
BENCHMARK(BM_DeleteEvent)->Arg(10000)->Unit(benchmark::kMillisecond)->MinTime(1);

} // namespace
} // namespace tarv
