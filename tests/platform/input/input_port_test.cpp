// The shared part of the input port on the fake backend: the playback driver, hook chains,
// key state and grabs.
#include "platform/core/fake/virtual_time.h"
#include "platform/input/fake/fake_input_port.h"

#include <gtest/gtest.h>

#include <chrono>
#include <vector>

namespace tarv::test {
namespace {

// The port is built on the loop, so the loop must be declared first; it is then constructed before
// the port and destroyed after it.
class InputPortTest : public ::testing::Test {
  protected:
    fake::VirtualEventLoop m_loop;
    fake::FakeInputPort m_port{m_loop};
};

// The time stays 0 here; TimedSource overwrites it with the due tick when it hands the event out.
EventMsg key(std::uint16_t message, std::uint8_t vk) {
    return EventMsg{message, vk, 1, 0};
}

// A playback procedure that hands out events due at fixed ticks, as journal playback does.
struct TimedSource {
    std::vector<std::pair<std::uint32_t, EventMsg>> events; // due tick, event
    std::size_t next = 0;
    int getNextCalls = 0;
    HookHandle hook = 0;
    InputPort* port = nullptr;
    const Clock* clock = nullptr;

    // HC_GETNEXT fills in the current event and answers how many ticks to wait, or 0 when it is
    // due. It does not move on, so the same event can be asked for again after a wait. Only
    // HC_SKIP advances, and skipping the last event removes the hook. The list must not be empty,
    // and port, clock and hook must be set before they are needed.
    LResult operator()(int code, EventMsg* event) {
        if (code == HC_GETNEXT) {
            ++getNextCalls;
            *event = events[next].second;
            event->time = events[next].first;
            auto now = clock->tickCount();
            // Ticks are unsigned, so the comparison comes first; subtracting for an overdue event
            // would wrap round to a huge wait.
            return events[next].first > now ? static_cast<LResult>(events[next].first - now) : 0;
        }
        // The increment runs only for HC_SKIP. After the last event next is past the end, and
        // removing the hook is what prevents another HC_GETNEXT from reading there.
        if (code == HC_SKIP && ++next == events.size())
            port->removeHook(hook);
        return 0;
    }
};

TEST_F(InputPortTest, PlaybackWaitsAsksAgainInjectsAndStopsWhenTheHookGoes) {
    // The first event is due at once and takes one HC_GETNEXT. The second is asked for at tick 0,
    // answered with 250, and asked for again at 250; the third likewise at 250, answered with 750,
    // and at 1000. That makes the 5 calls checked below.
    TimedSource source{{{0, key(WM_KEYDOWN, 'A')}, {250, key(WM_KEYUP, 'A')}, {1000, key(WM_KEYDOWN, 'B')}}};
    source.port = &m_port;
    source.clock = &m_loop.clock();
    source.hook = m_port.installJournalPlaybackHook(
        [&source](int code, WParam, EventMsg* event) { return source(code, event); });
    m_loop.pump();
    ASSERT_EQ(m_port.injections().size(), 1u);
    m_loop.advance(249);
    EXPECT_EQ(m_port.injections().size(), 1u);
    m_loop.advance(1000);
    ASSERT_EQ(m_port.injections().size(), 3u);
    // One large advance covers two events, yet each must carry its own due tick and not the tick
    // at which the advance ended.
    for (const auto& injection : m_port.injections())
        EXPECT_EQ(injection.tick, std::uint32_t{injection.event.time});
    EXPECT_FALSE(m_port.playbackHookInstalled());
    EXPECT_EQ(m_port.playbackStops(), 1);
    // Each event is asked for once when due and once more after each wait.
    EXPECT_EQ(source.getNextCalls, 5);
    // A timer left over would go on waking a driver that has no hook to ask.
    EXPECT_EQ(m_loop.activeTimers(), 0u);
}

// The hook answers whole ticks counted from a tick already under way; the wait must end when
// the tick reaches the event's, not a whole delay after the moment of asking.
TEST_F(InputPortTest, APlaybackWaitEndsAtTheMomentItsTickBegins) {
    using namespace std::chrono;
    // The phases are offsets into a millisecond tick. With 999999 ns the clock still reads 5000,
    // so the source answers 3 for the event at 5003, but the right wait is 2.000001 ms; a full 3
    // ms would end at 5003.999999. The first event is already due and goes out at 5000 ms plus the
    // phase.
    for (nanoseconds phase : {nanoseconds(0), nanoseconds(300000), nanoseconds(999999)}) {
        fake::VirtualEventLoop loop;
        fake::FakeInputPort port{loop};
        loop.clock().setTickCount(5000);
        loop.advance(phase);
        TimedSource source{
            {{5000, key(WM_KEYDOWN, 'A')}, {5003, key(WM_KEYUP, 'A')}, {5010, key(WM_KEYDOWN, 'B')}}};
        source.port = &port;
        source.clock = &loop.clock();
        source.hook = port.installJournalPlaybackHook(
            [&source](int code, WParam, EventMsg* event) { return source(code, event); });
        loop.advance(milliseconds(20));
        std::vector<nanoseconds> at;
        for (const auto& injection : port.injections())
            at.push_back(injection.at);
        const std::vector<nanoseconds> expected = {milliseconds(5000) + phase, milliseconds(5003),
                                                   milliseconds(5010)};
        EXPECT_EQ(at, expected) << "asked " << phase.count() << " ns into the tick";
    }
}

// Events due at once go out in batches, one flush each, and the loop turns between batches so
// that it never stops serving everything else for long.
TEST_F(InputPortTest, EventsDueTogetherGoOutInOneFlushPerBatch) {
    TimedSource source;
    // The 600 events due at tick 0 split into batches of 256, 256 and 88. The two events due at
    // tick 5 follow after a wait in a fourth flush, which gives 602 injections.
    for (int i = 0; i < 600; ++i)
        source.events.push_back({0, key(i % 2 ? WM_KEYUP : WM_KEYDOWN, 'A')});
    source.events.push_back({5, key(WM_KEYDOWN, 'B')});
    source.events.push_back({5, key(WM_KEYUP, 'B')});
    source.port = &m_port;
    source.clock = &m_loop.clock();
    source.hook = m_port.installJournalPlaybackHook(
        [&source](int code, WParam, EventMsg* event) { return source(code, event); });
    std::size_t injectedWhenPostedWorkRan = 0;
    // Posted after the hook is installed, this work runs once the first batch is out and sees 256
    // injections. It would see 600 if the driver kept the loop until no event was due.
    m_loop.post([&] { injectedWhenPostedWorkRan = m_port.injections().size(); });
    m_loop.advance(10);
    ASSERT_EQ(m_port.injections().size(), 602u);
    std::vector<int> flushOf;
    for (const auto& injection : m_port.injections())
        flushOf.push_back(injection.flush);
    std::vector<int> expected(602);
    for (std::size_t i = 0; i < expected.size(); ++i)
        expected[i] = i < 256 ? 1 : i < 512 ? 2 : i < 600 ? 3 : 4;
    EXPECT_EQ(flushOf, expected);
    EXPECT_EQ(m_port.flushes(), 4);
    EXPECT_EQ(injectedWhenPostedWorkRan, 256u);
}

TEST_F(InputPortTest, RemovingThePlaybackHookDuringAWaitCancelsIt) {
    int calls = 0;
    // The hook asks for a wait of 500 ticks every time, so no event ever falls due. If removal
    // left the wait running, the advance of 1000 would bring a second call.
    HookHandle hook = m_port.installJournalPlaybackHook([&](int, WParam, EventMsg*) -> LResult {
        ++calls;
        return 500;
    });
    m_loop.pump();
    EXPECT_EQ(calls, 1);
    m_port.removeHook(hook);
    m_loop.advance(1000);
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(m_port.injections().empty());
}

TEST_F(InputPortTest, HooksRunNewestFirstAndPassOnToOlderOnes) {
    std::vector<int> order;
    HookHandle older = m_port.installKeyboardHook([&](int, WParam, LParam) -> LResult {
        order.push_back(1);
        return 7;
    });
    // Declared ahead of the lambda, which captures it by reference and reads the handle when a key
    // arrives, after the assignment.
    HookHandle newer = 0;
    newer = m_port.installKeyboardHook([&](int code, WParam vk, LParam data) -> LResult {
        order.push_back(2);
        return m_port.callNextHook(newer, code, vk, data);
    });
    // The newer hook runs first and passes the key on itself; the older one returns without
    // calling further.
    m_port.keyDown('K');
    EXPECT_EQ(order, (std::vector<int>{2, 1}));
    EXPECT_EQ(m_port.callNextHook(older, HC_ACTION, 'K', 0), 0); // nothing before the oldest
    EXPECT_FALSE(m_port.removeHook(0));
    EXPECT_TRUE(m_port.removeHook(older));
    EXPECT_FALSE(m_port.removeHook(older));
}

TEST_F(InputPortTest, KeyboardHookSeesRepeatAndReleaseBits) {
    std::vector<LParam> data;
    m_port.installKeyboardHook([&](int, WParam, LParam keyData) -> LResult {
        data.push_back(keyData);
        return 0;
    });
    m_port.keyDown('A', 30);
    m_port.keyDown('A', 30);
    m_port.keyUp('A', 30);
    ASSERT_EQ(data.size(), 3u);
    // The low word is the repeat count 1, and scan code 30 is 0x1E in bits 16 to 23. Bit 30 says
    // the key was down before, so the second press adds 0x40000000. The release adds bit 31 as
    // well, giving 0xC0 at the top.
    EXPECT_EQ(data[0], 0x001E0001);
    EXPECT_EQ(data[1], 0x401E0001);
    // Bit 31 is set here, so the value is compared as 32 unsigned bits, free of any sign
    // extension.
    EXPECT_EQ(static_cast<std::uint32_t>(data[2]), 0xC01E0001u);
}

TEST_F(InputPortTest, PressedMarkComesFromTheUsersKeysOnlyAndClearsOnRead) {
    // The user's Ctrl+Break is pressed and released in one call, so the key is up again but its
    // mark remains until the first read clears it.
    m_port.ctrlBreak();
    AsyncKeyState state = m_port.asyncKeyState(VK_CANCEL);
    EXPECT_FALSE(state.down);
    EXPECT_TRUE(state.pressedSinceLastRead);
    EXPECT_FALSE(m_port.asyncKeyState(VK_CANCEL).pressedSinceLastRead);

    // Control stays held from here on, so the break key played below really forms Ctrl+Break.
    m_port.keyDown(VK_CONTROL);
    EXPECT_TRUE(m_port.asyncKeyState(VK_CONTROL).down);

    // A played Ctrl+Break does not mark the key: a macro cannot interrupt itself.
    std::vector<EventMsg> events = {key(WM_KEYDOWN, VK_CANCEL), key(WM_KEYUP, VK_CANCEL)};
    std::size_t next = 0;
    HookHandle hook = 0;
    hook = m_port.installJournalPlaybackHook([&](int code, WParam, EventMsg* event) -> LResult {
        if (code == HC_GETNEXT)
            *event = events[next];
        else if (code == HC_SKIP && ++next == events.size())
            m_port.removeHook(hook);
        return 0;
    });
    m_loop.pump();
    // Both events were injected, so the missing mark below comes from their origin and not from a
    // playback that did not run.
    EXPECT_EQ(m_port.injections().size(), 2u);
    EXPECT_FALSE(m_port.asyncKeyState(VK_CANCEL).pressedSinceLastRead);
}

TEST_F(InputPortTest, GrabbedKeysReachHooksButNotTheApplication) {
    int seen = 0;
    m_port.installKeyboardHook([&](int, WParam, LParam) -> LResult {
        ++seen;
        return 0;
    });
    m_port.grabKey(VK_RETURN);
    m_port.keyDown(VK_RETURN);
    m_port.keyUp(VK_RETURN);
    m_port.keyDown('X');
    // The hook sees Return down, Return up and X down, while only X, which is not grabbed, goes on
    // to the application.
    EXPECT_EQ(seen, 3);
    ASSERT_EQ(m_port.applicationInput().size(), 1u);
    // The unary plus makes a plain value of the field, so the macro binds to a temporary and not
    // to the field itself.
    EXPECT_EQ(+m_port.applicationInput()[0].paramL, 'X');
}

TEST_F(InputPortTest, SystemModalBracketReachesInstalledJournalHooks) {
    std::vector<int> codes;
    m_port.installJournalRecordHook([&](int code, WParam, EventMsg*) -> LResult {
        codes.push_back(code);
        return 0;
    });
    m_port.beginSystemModal();
    m_port.endSystemModal();
    EXPECT_EQ(codes, (std::vector<int>{HC_SYSMODALON, HC_SYSMODALOFF}));
}

TEST_F(InputPortTest, ScriptedInputArrivesOnVirtualTimeStampedWithTheTick) {
    std::vector<EventMsg> recorded;
    m_port.installJournalRecordHook([&](int, WParam, EventMsg* event) -> LResult {
        recorded.push_back(*event);
        return 0;
    });
    // The clock is set before scheduling, and the delay counts from there: 5000 + 120 gives the
    // stamp 5120, which replaces the 0 in the scripted event.
    m_loop.clock().setTickCount(5000);
    m_port.scheduleUserInput(120, EventMsg{WM_LBUTTONDOWN, 10, 20, 0});
    m_loop.advance(119);
    EXPECT_TRUE(recorded.empty());
    m_loop.advance(1);
    ASSERT_EQ(recorded.size(), 1u);
    EXPECT_EQ(std::uint32_t{recorded[0].time}, 5120u);
}

} // namespace
} // namespace tarv::test
