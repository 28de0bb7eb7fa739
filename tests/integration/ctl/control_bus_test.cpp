// tarvex's bus interface on a private session bus: the server on a thread of its own with the
// requests of a plain event list, the client of tarvex-ctl in the test's thread.
#include "platform/core/fake/virtual_time.h"
#include "platform/core/poll_event_loop.h"
#include "scheduler/app/dbus/control_client.h"
#include "scheduler/app/dbus/control_server.h"
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/event_control.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace tarv::test {
namespace {

using control::ControlClient;
using control::ControlServer;

constexpr std::chrono::milliseconds kTimeout{5000};

// The scheduler's side: an event list with one event whose title is not UTF-8, the password
// "Secret", and a count of Raise calls.
class SchedulerThread {
  public:
    // The thread starts in the body because m_thread is declared before the flags serve() uses; by
    // then they are all initialised. The wait ends even when the server fails to start, since
    // serve() sets m_ready either way, so serving() is final once construction is done.
    SchedulerThread() {
        m_thread = std::thread([this] { serve(); });
        while (!m_ready)
            std::this_thread::yield();
    }
    ~SchedulerThread() { stop(); }
    // May be called more than once: after the test's own call the thread is no longer joinable,
    // and the destructor's call does nothing more.
    void stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    bool serving() const { return m_serving; }
    int raised() const { return m_raised; }

  private:
    // Loop, data, control and server are locals, so they are built, used and destroyed on this
    // thread; the test's thread shares only the atomics. The server is declared last and so goes
    // first, before the objects it refers to.
    void serve() {
        PollEventLoop loop;
        fake::VirtualClock clock;
        clock.setNow(test::localMoment(2027, 1, 3, 8, 0));
        CBaseData data;
        auto latin1 = std::make_unique<CEvent>();
        // E9 is a whole letter in Latin-1 but an unfinished sequence in UTF-8, so the client
        // should see U+FFFD, the bytes EF BF BD, in its place.
        latin1->m_strTitle = "Caf\xE9";
        latin1->m_strCommand = "true";
        BuildPattern(latin1->m_time, {2027, 1, 5, 9, 30, Meridiem::PM}, std::string_view("Daily"));
        data.addEvent(std::move(latin1));
        ControlHooks hooks;
        hooks.passwordIsSet = [] { return true; };
        hooks.passwordMatches = [](std::string_view typed) { return typed == "Secret"; };
        EventControl control(data, clock, hooks);
        auto server = ControlServer::start(
            loop, control, [this] { ++m_raised; }, kTimeout);
        // Stored before m_ready, which releases the constructor; the other order could let the
        // test read a stale false.
        m_serving = server.ok();
        m_ready = true;
        while (!m_stop)
            loop.processEvents(5);
    }

    std::thread m_thread;
    std::atomic<bool> m_ready{false};
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_serving{false};
    std::atomic<int> m_raised{0};
};

TEST(ControlBus, TheClientGetsTheSchedulersAnswersAndRefusals) {
    // Set before the scheduler's thread starts, because its clock and the times compared below are
    // local times.
    test::ScopedTimeZone zone("UTC");
    // One client serves the whole test, connected before the scheduler exists and still in use
    // after it has stopped.
    auto client = ControlClient::connect(kTimeout);
    ASSERT_TRUE(client.ok()) << client.error().message;
    EXPECT_FALSE((*client)->schedulerRuns());
    Result<std::vector<EventSummary>> none = (*client)->list();
    ASSERT_FALSE(none.ok());
    EXPECT_EQ(none.error().code, control::kNoScheduler);

    SchedulerThread scheduler;
    ASSERT_TRUE(scheduler.serving());
    EXPECT_TRUE((*client)->schedulerRuns());

    Result<std::vector<EventSummary>> events = (*client)->list();
    ASSERT_TRUE(events.ok()) << events.error().message;
    ASSERT_EQ(events->size(), 1u);
    EXPECT_EQ((*events)[0].title, "Caf\xEF\xBF\xBD") << "a byte that is not UTF-8 cannot spoil the reply";
    EXPECT_EQ((*events)[0].frequency, "Daily");
    EXPECT_EQ((*events)[0].nextRun, "2027-01-05T21:30:00");

    AddRequest add;
    add.title = "Backup";
    add.command = "backup";
    add.start = "2027-01-05 07:00";
    add.frequency = "weekly";
    Result<EventSummary> added = (*client)->add(add);
    ASSERT_TRUE(added.ok()) << added.error().message;
    EXPECT_EQ(added->start, "2027-01-05T07:00:00");
    // The lower-case name finds "Backup". The clock stands at 3 January 08:00, so the first run is
    // the start itself, 5 January, and the weekly step gives 12 January.
    Result<std::vector<std::string>> next = (*client)->next("backup", 2);
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(*next, (std::vector<std::string>{"2027-01-05T07:00:00", "2027-01-12T07:00:00"}));

    Result<EventSummary> twin = (*client)->add(add);
    ASSERT_FALSE(twin.ok());
    EXPECT_EQ(twin.error().code, kControlRefused);
    EXPECT_EQ(twin.error().message, "This event already exists.");
    Status missing = (*client)->setDisabled("Nothing", true);
    ASSERT_FALSE(missing.ok());
    EXPECT_EQ(missing.error().code, kControlNotFound);
    // The hooks report a password as set, so an empty one is refused and the event stays for the
    // next call to remove.
    Status unguarded = (*client)->remove("Backup", "");
    ASSERT_FALSE(unguarded.ok());
    EXPECT_EQ(unguarded.error().code, kControlPasswordRequired);
    EXPECT_TRUE((*client)->remove("Backup", "Secret").ok());
    EXPECT_FALSE((*client)->show("Backup").ok());

    EXPECT_TRUE((*client)->raise().ok());
    // Read without waiting, so the hook must have run before the reply to raise() arrives.
    EXPECT_EQ(scheduler.raised(), 1);

    // Joins the thread, so the server is destroyed before the next call. "Backup" is already
    // removed, yet the code expected is kNoScheduler, not kControlNotFound.
    scheduler.stop();
    Status gone = (*client)->run("Backup");
    ASSERT_FALSE(gone.ok());
    EXPECT_EQ(gone.error().code, control::kNoScheduler) << gone.error().message;
}

} // namespace
} // namespace tarv::test
