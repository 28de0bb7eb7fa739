/*
 * Pins down the scheduler's data model, from the date helpers and frequency table up to event
 * times, records and the list that owns them. Date checks fix the zone first, since conversions go
 * through local time. Serialization is tested by storing a record into RecordingArchive, checking
 * the order and values it collected, then switching the same archive to reading and filling a new
 * record. The last tests look classes up by name and follow run identities through adding,
 * removing and copying events.
 */
#include "scheduler/engine/base_data.h"
#include "scheduler/engine/date_helpers.h"
#include "scheduler/engine/field_archive.h"
#include "scheduler/engine/frequency.h"
#include "tests/scheduler/engine/local_time_zone.h"

#include <gtest/gtest.h>

#include <vector>

namespace tarv::test {

namespace {

TEST(DateHelpers, TwelveAndTwentyFourHourClocks) {
    struct Case {
        int hour24, hour12, pm;
    };
    // Midnight and noon both show as 12 and differ only in pm: 0 gives 12 with pm 0, 12 gives 12
    // with pm 1. Each row is also converted back, so the two functions must be inverses.
    const Case cases[] = {{0, 12, 0}, {1, 1, 0}, {11, 11, 0}, {12, 12, 1}, {13, 1, 1}, {23, 11, 1}};
    for (const Case& c : cases) {
        const TwelveHour twelve = To12Hour(c.hour24);
        EXPECT_EQ(twelve.hour, c.hour12) << c.hour24;
        EXPECT_EQ(twelve.pm, c.pm) << c.hour24;
        EXPECT_EQ(To24Hour(c.hour12, c.pm), c.hour24) << c.hour12 << (c.pm ? " PM" : " AM");
    }
}

TEST(DateHelpers, MaskBitOnlyInsideThirtyTwoBits) {
    EXPECT_EQ(MaskBit(0), 1u);
    EXPECT_EQ(MaskBit(31), 0x80000000u);
    // Out-of-range positions give an empty mask. A plain shift of a 32-bit value by 32 or by -1
    // would be undefined.
    EXPECT_EQ(MaskBit(32), 0u);
    EXPECT_EQ(MaskBit(-1), 0u);
}

TEST(DateHelpers, GregorianMonthLengths) {
    struct Case {
        int month, year, days;
    };
    // Months count from 1. Century years are leap years only when divisible by 400, so February
    // has 29 days in 2000 but 28 in 1900.
    const Case cases[] = {{5, 1995, 31}, {6, 1995, 30}, {2, 2000, 29},  {2, 1900, 28},
                          {2, 1996, 29}, {2, 1995, 28}, {12, 1995, 31}, {1, 2037, 31}};
    for (const Case& c : cases)
        EXPECT_EQ(DaysInMonth(c.month, c.year), c.days) << c.month << "/" << c.year;
    EXPECT_TRUE(IsLeapYear(2000));
    EXPECT_FALSE(IsLeapYear(1900));
    EXPECT_TRUE(IsLeapYear(1996));
    EXPECT_FALSE(IsLeapYear(1995));
}

TEST(DateHelpers, WeekdayOfTypedDatesRollsOverMissingDays) {
    test::ScopedTimeZone zone("UTC");
    // Weekdays count from Sunday as 0, so Monday is 1.
    EXPECT_EQ(weekdayOfDate(1995, 7, 10), 1) << "Monday";
    // February 1995 has 28 days, so day 31 runs three days over and lands on 3 March.
    EXPECT_EQ(weekdayOfDate(1995, 2, 31), 5) << "3 March 1995, a Friday";
    EXPECT_EQ(weekdayOfDate(2000, 2, 30), 3) << "1 March 2000, a Wednesday";
    EXPECT_EQ(weekdayOfDate(2037, 12, 31), 4);
}

TEST(Frequency, TableOrderDecidesCodesAndNames) {
    EXPECT_EQ(frequencyCode("Bi-Weekly"), 0);
    EXPECT_EQ(frequencyCode("daily"), 1);
    EXPECT_EQ(frequencyCode("HOURLY"), 2);
    // -1 is a real code, the one for Once, while an unknown name gives nullopt. Callers must
    // therefore test the optional and not the sign. Letter case does not matter in the lookup.
    EXPECT_EQ(frequencyCode("once"), -1);
    EXPECT_EQ(frequencyCode("Fortnightly"), std::nullopt);
    EXPECT_EQ(frequencyCode(""), std::nullopt);
    for (const auto& row : kFrequencyTable)
        EXPECT_EQ(frequencyName(row.code), row.name);
    EXPECT_EQ(frequencyName(8), std::nullopt);
    // The form's list holds the same names in its own order.
    for (std::string_view name : kFrequencyListOrder)
        EXPECT_TRUE(frequencyCode(name).has_value()) << name;
}

TEST(Records, FreshValues) {
    const CEvent event;
    // A new event has frequency -1, which maps to a name, so it counts as a one-time event without
    // further setup.
    EXPECT_EQ(frequencyName(event.m_time.m_nFrequency), "Once");
    EXPECT_EQ(event.m_time.m_nYear, 0);
    EXPECT_EQ(event.m_time.m_dwDays, 0u);
    EXPECT_TRUE(event.m_strTitle.empty());
    EXPECT_EQ(event.m_bDisabled, 0);
    EXPECT_EQ(event.m_bWarning, 0);
    EXPECT_EQ(event.m_bWarningOpen, 0);
    const CMacro macro;
    EXPECT_EQ(macro.m_nSlot, 0);
}

TEST(EventTime, SetFromTimeFillsFieldsAndMasksButKeepsThePattern) {
    test::ScopedTimeZone zone("UTC");
    CEventTime now;
    // These pattern fields are set beforehand to show that SetFromTime leaves them alone.
    now.m_nFrequency = FREQ_HOURLY;
    now.m_bHourly = 1;
    now.m_bYearly = 1;
    now.SetFromTime(test::localMoment(1995, 7, 10, 0, 15, 42));
    EXPECT_EQ(now.m_nYear, 1995);
    EXPECT_EQ(now.m_nMonth, 7);
    EXPECT_EQ(now.m_nDay, 10);
    EXPECT_EQ(now.m_nHour, 12);
    EXPECT_EQ(now.m_nPM, 0);
    EXPECT_EQ(now.m_nMinute, 15);
    EXPECT_EQ(now.m_nSecond, 42);
    // Weekdays already start at 0, so Monday uses bit 1. Months and days start at 1 and are
    // shifted down: July is bit 6 and the 10th is bit 9.
    EXPECT_EQ(now.m_dwWeekdays, MaskBit(1));
    EXPECT_EQ(now.m_dwMonths, MaskBit(6));
    EXPECT_EQ(now.m_dwDays, MaskBit(9));
    EXPECT_EQ(now.m_nFrequency, FREQ_HOURLY);
    EXPECT_EQ(now.m_bHourly, 1);
    EXPECT_EQ(now.m_bYearly, 1);

    now.SetFromTime(test::localMoment(1995, 12, 31, 13, 0, 0));
    EXPECT_EQ(now.m_nHour, 1);
    EXPECT_EQ(now.m_nPM, 1);
    // The masks are replaced, not added to: bit 9 from the first call is gone and only bit 30, for
    // the 31st, remains.
    EXPECT_EQ(now.m_dwDays, MaskBit(30));
    EXPECT_EQ(now.m_dwMonths, MaskBit(11));

    // Unlike SetFromTime, Reset also clears the pattern, and the frequency returns to -1 rather
    // than 0, which is the code for Bi-Weekly.
    now.Reset();
    EXPECT_EQ(now.m_nFrequency, -1);
    EXPECT_EQ(now.m_bHourly, 0);
    EXPECT_EQ(now.m_nYear, 0);
    EXPECT_EQ(now.m_dwWeekdays, 0u);
}

TEST(EventTime, StartTimeUsesTheTwentyFourHourClockAndLocalZone) {
    test::ScopedTimeZone zone("UTC");
    CEventTime start;
    start.m_nYear = 1995;
    start.m_nMonth = 7;
    start.m_nDay = 10;
    start.m_nHour = 12;
    // Hour 12 with pm 0 is midnight, so this start is 00:30; with pm 1 it becomes 12:30.
    start.m_nPM = 0;
    start.m_nMinute = 30;
    EXPECT_EQ(start.GetStartTime(), test::localMoment(1995, 7, 10, 0, 30));
    start.m_nPM = 1;
    EXPECT_EQ(start.GetStartTime(), test::localMoment(1995, 7, 10, 12, 30));
    start.m_nMonth = 2;
    start.m_nDay = 31;
    EXPECT_EQ(start.GetStartTime(), test::localMoment(1995, 3, 3, 12, 30)) << "rolls over";

    // This inner zone is destroyed first and restores UTC, then the outer one restores the
    // original setting. The rule string runs daylight time from the first Sunday of April to the
    // last Sunday of October, so July is four hours behind UTC.
    test::ScopedTimeZone newYork("EST5EDT,M4.1.0,M10.5.0");
    start.m_nMonth = 7;
    start.m_nDay = 10;
    // 10 July 1995 00:00 UTC is 805334400; 12:30 EDT is 16:30 UTC.
    EXPECT_EQ(start.GetStartTime(), 805334400 + 16 * 3600 + 30 * 60) << "daylight time";
}

// Records what a record hands to the archive, and plays it back when reading.
class RecordingArchive final : public FieldArchive {
  public:
    bool isStoring() const override { return m_storing; }
    // Reading takes values in the order they were stored, and at() throws if a record asks for
    // more than it wrote.
    void exchange(std::uint32_t& value) override {
        if (m_storing)
            m_dwords.push_back(value);
        else
            value = m_dwords.at(m_nextDword++);
        // A letter is added in both directions, so m_order keeps growing when the archive is
        // reused for reading.
        m_order += 'D';
    }
    void exchange(std::string& text) override {
        if (m_storing)
            m_texts.push_back(text);
        else
            text = m_texts.at(m_nextText++);
        m_order += 'T';
    }

    // Storing does not move the read positions, so setting this to false replays from the first
    // value.
    bool m_storing = true;
    std::vector<std::uint32_t> m_dwords;
    std::vector<std::string> m_texts;
    std::size_t m_nextDword = 0;
    std::size_t m_nextText = 0;
    std::string m_order;
};

TEST(Records, EventFieldsInStreamOrderAndWarningOpenNotKept) {
    CEvent event;
    event.m_time.m_nYear = 1995;
    event.m_time.m_nMonth = 7;
    event.m_time.m_nDay = 10;
    event.m_time.m_nPM = 1;
    event.m_time.m_nHour = 9;
    event.m_time.m_nFrequency = FREQ_DAILY;
    event.m_time.m_dwDays = 0xFFFFFFFF;
    event.m_strTitle = "Backup";
    event.m_strDescription = "nightly";
    event.m_strCommand = "/usr/bin/backup";
    event.m_strMacro = "Login";
    event.m_bWarning = 1;
    event.m_bWarningOpen = 1;

    RecordingArchive archive;
    event.Serialize(archive);
    // Thirteen numbers for the time come first, then title, description and command, two numbers,
    // and the macro name last.
    EXPECT_EQ(archive.m_order, "DDDDDDDDDDDDDTTTDDT");
    // The pm flag precedes the hour, hence 1 before 9. The later 1 is m_bWarning; m_bWarningOpen
    // was also 1 but adds no value of its own.
    const std::vector<std::uint32_t> dwords = {1995, 7, 10, 1, 9, 0, 0, 1, 0, 0, 0xFFFFFFFF, 0, 0, 1, 0};
    EXPECT_EQ(archive.m_dwords, dwords);
    const std::vector<std::string> texts = {"Backup", "nightly", "/usr/bin/backup", "Login"};
    EXPECT_EQ(archive.m_texts, texts);

    archive.m_storing = false;
    CEvent read;
    // Set to 1 first, so the 0 expected below proves that reading clears the flag rather than
    // leaving it untouched.
    read.m_bWarningOpen = 1;
    read.Serialize(archive);
    EXPECT_EQ(read.m_strMacro, "Login");
    EXPECT_EQ(read.m_time.m_dwDays, 0xFFFFFFFFu);
    EXPECT_EQ(read.m_time.m_nFrequency, FREQ_DAILY);
    EXPECT_EQ(read.m_bWarning, 1);
    EXPECT_EQ(read.m_bWarningOpen, 0);

    CEvent once;
    RecordingArchive negative;
    once.Serialize(negative);
    // Index 7 holds the frequency, after the year, month, day, pm, hour, minute and second.
    EXPECT_EQ(negative.m_dwords[7], 0xFFFFFFFFu) << "frequency -1 as its bit pattern";
}

TEST(Records, MacroFieldsInStreamOrder) {
    CMacro macro;
    macro.m_strName = "Login";
    macro.m_strComment = "types the password prompt";
    macro.m_nSlot = 3;
    RecordingArchive archive;
    macro.Serialize(archive);
    EXPECT_EQ(archive.m_order, "TTD");
    archive.m_storing = false;
    CMacro read;
    read.Serialize(archive);
    EXPECT_EQ(read.m_strName, "Login");
    EXPECT_EQ(read.m_strComment, "types the password prompt");
    EXPECT_EQ(read.m_nSlot, 3);
}

TEST(Records, RegisteredByClassName) {
    for (const char* name : {"CEvent", "CMacro", "CEventTime", "CBaseData"}) {
        const RuntimeClass* runtimeClass = findRuntimeClass(name);
        ASSERT_NE(runtimeClass, nullptr) << name;
        EXPECT_EQ(runtimeClass->schema, 1);
    }
    // The lookup is case sensitive, unlike the one for frequency names, and the base class CObject
    // cannot be found by name.
    EXPECT_EQ(findRuntimeClass("CEVENT"), nullptr);
    EXPECT_EQ(findRuntimeClass("CObject"), nullptr);

    std::unique_ptr<CObject> made = findRuntimeClass("CEvent")->createObject();
    ASSERT_NE(made, nullptr);
    EXPECT_TRUE(made->IsKindOf(&CEvent::classCEvent));
    EXPECT_TRUE(made->AssertValid());
    std::string dump;
    made->Dump(dump);
    // Searching backwards from position 0 can only match at the start, so this tests the prefix
    // and ignores the rest of the dump.
    EXPECT_EQ(dump.rfind("a CEvent at ", 0), 0u);
    EXPECT_TRUE(findRuntimeClass("CMacro")->createObject()->IsKindOf(&CMacro::classCMacro));
}

TEST(BaseData, OwnsItsListsInOrderAndForgetsDeletedEvents) {
    CBaseData data;
    std::vector<std::uint64_t> identities;
    for (const char* title : {"A", "B", "C"}) {
        auto event = std::make_unique<CEvent>();
        event->m_strTitle = title;
        // addEvent takes ownership and returns a reference to the stored event. The identity is
        // kept by value so it can still be looked up after the event is deleted.
        identities.push_back(data.addEvent(std::move(event)).runIdentity());
    }
    EXPECT_TRUE(data.removeEvent(1));
    // Removing B moved C from index 2 to 1, so index 2 is now past the end and is refused.
    EXPECT_FALSE(data.removeEvent(2));
    ASSERT_EQ(data.m_events.size(), 2u);
    EXPECT_EQ(data.m_events[0]->m_strTitle, "A");
    EXPECT_EQ(data.m_events[1]->m_strTitle, "C");
    EXPECT_EQ(data.findEventByRunIdentity(identities[1]), nullptr);
    // C is still found by its identity although its index changed, so an identity outlasts shifts
    // in the list where an index does not.
    EXPECT_EQ(data.findEventByRunIdentity(identities[2]), data.m_events[1].get());

    // A copy is a different event, however alike.
    CEvent copy(*data.m_events[0]);
    EXPECT_NE(copy.runIdentity(), data.m_events[0]->runIdentity());
    EXPECT_EQ(copy.m_strTitle, "A");

    data.addMacro(std::make_unique<CMacro>());
    EXPECT_TRUE(data.removeMacro(0));
    EXPECT_TRUE(data.m_macros.empty());
    // The edits above went to the local object, and the global one still has its initial values.
    EXPECT_EQ(theBaseData.m_bModified, 0);
    EXPECT_EQ(theBaseData.m_nRecorderClient, 0);
}

} // namespace

} // namespace tarv::test
