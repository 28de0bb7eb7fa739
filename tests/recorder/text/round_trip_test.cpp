// Property tests: recorded key sequences survive a trip through the text, and the converter's own
// texts compile back to macros that give the same text.
#include "platform/input/input_messages.h"
#include "tests/recorder/text/text_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

using namespace tarv::text;

namespace tarv::test {

namespace {

// Keys whose rendering compiles back to the same key. Keypad keys come back as main-keyboard
// keys and keys without a rendering as "_error", so they are left out.
const std::vector<std::uint8_t> kPlainKeys = [] {
    std::vector<std::uint8_t> keys;
    for (int k = 'A'; k <= 'Z'; ++k)
        keys.push_back(static_cast<std::uint8_t>(k));
    for (int k = '0'; k <= '9'; ++k)
        keys.push_back(static_cast<std::uint8_t>(k));
    for (int k : {0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xDB, 0xDC, 0xDD, 0xDE})
        keys.push_back(static_cast<std::uint8_t>(k));
    for (int k :
         {0x08, 0x1B, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x28, 0x2D, 0x2E, 0x13, 0x14, 0x90, 0x91})
        keys.push_back(static_cast<std::uint8_t>(k));
    for (int k = 0x70; k <= 0x7F; ++k)
        keys.push_back(static_cast<std::uint8_t>(k));
    for (int k : {0x09, 0x0D, 0x20})
        keys.push_back(static_cast<std::uint8_t>(k));
    return keys;
}();

bool isBlankKey(std::uint8_t key) {
    return key == 0x09 || key == 0x0D || key == 0x20;
}

Records randomMacro(std::mt19937& random) {
    Records r;
    std::uniform_int_distribution<std::size_t> pick(0, kPlainKeys.size() - 1);
    std::uniform_int_distribution<int> action(0, 9);
    std::uniform_int_distribution<int> length(1, 60);
    std::uniform_int_distribution<int> coordinate(0, 3000);
    // Every 16-bit position, as screens left of or beyond the first give them.
    std::uniform_int_distribution<int> position(0, 0xFFFF);
    for (int n = length(random); n > 0; --n) {
        const std::uint8_t key = kPlainKeys[pick(random)];
        switch (action(random)) {
        case 0:
        case 1:
            // Shift with a blank types the blank alone, which cannot come back as Shift and a blank.
            if (isBlankKey(key)) {
                r.key(key);
                break;
            }
            r.shifted(key);
            // Runs of underscores are what a typed "__init__" gives.
            if (key == 0xBD && action(random) < 5)
                r.shifted(key);
            break;
        case 2:
            if (!isBlankKey(key))
                r.down(0x11).key(key).up(0x11);
            break;
        case 3:
            if (!isBlankKey(key))
                r.down(0x12, WM_SYSKEYDOWN).down(key, WM_SYSKEYDOWN).up(key, WM_SYSKEYUP).up(0x12);
            break;
        case 4: {
            static const std::uint16_t mice[] = {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_RBUTTONDOWN,
                                                 WM_RBUTTONUP, WM_MBUTTONDOWN, WM_MBUTTONUP};
            r.mouse(mice[static_cast<std::size_t>(coordinate(random)) % 7],
                    static_cast<std::uint16_t>(position(random)),
                    static_cast<std::uint16_t>(position(random)));
            break;
        }
        case 5:
            r.pause(static_cast<std::uint16_t>(coordinate(random)));
            break;
        case 6:
            // A layout's third level, and its fourth with Shift.
            if (isBlankKey(key))
                r.key(key);
            else if (action(random) < 5)
                r.down(0xA5).key(key).up(0xA5);
            else
                r.down(0x10).down(0xA5).key(key).up(0xA5).up(0x10);
            break;
        default:
            r.key(key);
            break;
        }
    }
    return r;
}

struct Event {
    std::uint16_t message;
    std::uint16_t paramL;
    std::uint16_t paramH;
    bool operator==(const Event&) const = default;
};

std::vector<Event> eventsOf(const std::vector<MacroRecord>& records) {
    std::vector<Event> events;
    for (const MacroRecord& r : records)
        events.push_back({r.message, r.paramL, r.paramH});
    return events;
}

Records fromCompiled(const std::vector<MacroRecord>& records) {
    Records r;
    for (const MacroRecord& record : records)
        r.at(record.time).add(record.message, record.paramL, record.paramH);
    return r;
}

TEST(TextRoundTrip, RecordedKeysComeBackInOrder) {
    std::mt19937 random(20261222);
    for (int round = 0; round < 400; ++round) {
        Records macro = randomMacro(random);
        const std::uint16_t width = round % 3 == 0 ? 20 : 100;
        const std::string text = convert(macro, kNoTimingLines, width).text;
        Compiled back = compile(text);
        ASSERT_EQ(back.result.code, CompileOk) << "round " << round << ": " << text;
        ASSERT_EQ(eventsOf(back.records), eventsOf(macro.records())) << "round " << round << ": " << text;

        const std::string again = convert(fromCompiled(back.records), kNoTimingLines, width).text;
        ASSERT_EQ(again, text) << "round " << round;
    }
}

// Written with Shift words, as a text too long for the record limit otherwise is, a macro comes
// back as exactly the same records, and its timed text is its own as the usual text is.
TEST(TextRoundTrip, ShiftWrittenAsWordsComesBackAsTheSameRecords) {
    std::mt19937 random(20270103);
    for (int round = 0; round < 400; ++round) {
        Records macro = randomMacro(random);
        const std::uint16_t width = round % 3 == 0 ? 20 : 100;
        const std::string text = convertWithShift(ShiftWords::Always, macro, kNoTimingLines, width).text;
        Compiled back = compile(text);
        ASSERT_EQ(back.result.code, CompileOk) << "round " << round << ": " << text;
        ASSERT_EQ(eventsOf(back.records), eventsOf(macro.records())) << "round " << round << ": " << text;
        const Records compiled = fromCompiled(back.records);
        ASSERT_EQ(convertWithShift(ShiftWords::Always, compiled, kNoTimingLines, width).text, text) << round;

        const std::string timed = convertWithShift(ShiftWords::Always, compiled, 300, width).text;
        Compiled timedBack = compile(timed);
        ASSERT_EQ(timedBack.result.code, CompileOk) << "round " << round << ": " << timed;
        ASSERT_EQ(eventsOf(timedBack.records), eventsOf(back.records)) << "round " << round << ": " << timed;
        // As with the Shift where needed: a timed pause moves what follows it once, then the
        // text is its own.
        const std::string again =
            convertWithShift(ShiftWords::Always, fromCompiled(timedBack.records), 300, width).text;
        const bool pauses = std::any_of(back.records.begin(), back.records.end(), [](const MacroRecord& r) {
            return r.message == WM_RECORDER_TIMEDPAUSE;
        });
        if (!pauses) {
            ASSERT_EQ(again, timed) << "round " << round;
        }
        Compiled twice = compile(again);
        ASSERT_EQ(convertWithShift(ShiftWords::Always, fromCompiled(twice.records), 300, width).text, again)
            << "round " << round;
    }
}

// With Shift as a state of each key-down, mouse record and pause rather than as records of its own:
// where a held Shift goes down and up between presses changes nothing that is typed.
struct ShiftedEvent {
    Event event;
    bool shift;
    bool operator==(const ShiftedEvent&) const = default;
};

std::vector<ShiftedEvent> shiftedEventsOf(const std::vector<MacroRecord>& records) {
    std::vector<ShiftedEvent> events;
    bool held = false;
    for (const MacroRecord& r : records) {
        if ((r.paramL & 0xFF) == 0x10 && (isKeyDownMessage(r.message) || isKeyUpMessage(r.message))) {
            held = isKeyDownMessage(r.message);
            continue;
        }
        events.push_back({{r.message, r.paramL, r.paramH}, held && !isKeyUpMessage(r.message)});
    }
    return events;
}

TEST(TextRoundTrip, ModifiersHeldAcrossMouseAndPauseLinesComeBack) {
    constexpr std::uint8_t kShift = 0x10, kCtrl = 0x11, kAlt = 0x12, kHome = 0x24, kAltGr = 0xA5;
    enum class Same { Records, WithShiftAsState };
    struct Case {
        const char* name;
        Records records;
        Same same;
    };
    const Case cases[] = {
        {"CtrlAcrossAClickThenALetter",
         Records().down(kCtrl).mouse(WM_LBUTTONDOWN, 10, 20).mouse(WM_LBUTTONUP, 10, 20).key('C').up(kCtrl),
         Same::Records},
        {"CtrlAcrossAPause", Records().down(kCtrl).key('A').pause(2).key('B').up(kCtrl), Same::Records},
        {"AltAcrossAMouseLine",
         Records()
             .down(kAlt, WM_SYSKEYDOWN)
             .mouse(WM_MOUSEMOVE, 1, 2)
             .down('F', WM_SYSKEYDOWN)
             .up('F', WM_SYSKEYUP)
             .up(kAlt),
         Same::Records},
        {"CtrlEnterAfterAMouseLine",
         Records().down(kCtrl).mouse(WM_MOUSEMOVE, 1, 2).key('C').key(0x0D).up(kCtrl), Same::Records},
        {"CtrlSpaceAndTabAfterAPause", Records().down(kCtrl).pause(1).key('V').key(0x20).key(0x09).up(kCtrl),
         Same::Records},
        {"ShiftTabEnterSpaceAfterALetter", Records().key('A').shifted(0x09).shifted(0x0D).shifted(0x20),
         Same::Records},
        {"CtrlShiftAcrossAPause", Records().down(kCtrl).pause(1).down(kShift).key('A').up(kShift).up(kCtrl),
         Same::Records},
        {"ShiftAcrossAMouseLine",
         Records().down(kShift).key('A').mouse(WM_MOUSEMOVE, 5, 6).key('B').up(kShift),
         Same::WithShiftAsState},
        {"ShiftAcrossAPause", Records().down(kShift).key('1').pause(3).key(kHome).key('2').up(kShift),
         Same::WithShiftAsState},
        {"AltGrAroundShiftedAndPlainKeys",
         Records().key('A').down(kAltGr).key('Q').shifted('2').key('E').up(kAltGr).key('B'), Same::Records},
        {"AltGrAcrossAMouseLine",
         Records().down(kAltGr).key('Q').mouse(WM_MOUSEMOVE, 3, 4).key('E').up(kAltGr), Same::Records},
        {"ShiftThenAltGr", Records().down(kShift).down(kAltGr).key('Q').up(kAltGr).up(kShift),
         Same::WithShiftAsState},
        {"AltGrUnderCtrl", Records().down(kCtrl).down(kAltGr).key('Q').up(kAltGr).up(kCtrl), Same::Records},
        {"ShiftHeldLongRepeatsItsKeyDown",
         Records().down(kShift).key(kHome).down(kShift).down(kShift).key('A').up(kShift).key('B'),
         Same::WithShiftAsState},
    };
    for (const Case& c : cases) {
        const std::string text = convert(c.records).text;
        Compiled back = compile(text);
        ASSERT_EQ(back.result.code, CompileOk) << c.name << ": " << text;
        if (c.same == Same::Records)
            EXPECT_EQ(eventsOf(back.records), eventsOf(c.records.records())) << c.name << ": " << text;
        else
            EXPECT_EQ(shiftedEventsOf(back.records), shiftedEventsOf(c.records.records()))
                << c.name << ": " << text;
        EXPECT_EQ(convert(fromCompiled(back.records)).text, text) << c.name << ": the text is its own";
    }
}

TEST(TextRoundTrip, TimedTextsCompileToTheSameKeys) {
    std::mt19937 random(7);
    std::uniform_int_distribution<int> gap(0, 1500);
    for (int round = 0; round < 200; ++round) {
        Records untimed = randomMacro(random);
        Records timed;
        std::uint32_t time = 0;
        for (const MacroRecord& record : untimed.records()) {
            time += static_cast<std::uint32_t>(gap(random));
            timed.at(time).add(record.message, record.paramL, record.paramH);
        }
        const std::string text = convert(timed, 700).text;
        Compiled back = compile(text);
        ASSERT_EQ(back.result.code, CompileOk) << "round " << round << ": " << text;
        ASSERT_EQ(eventsOf(back.records), eventsOf(timed.records())) << "round " << round << ": " << text;
        // Each gap the text shows stands where the compiler puts it, not one item later. A timed
        // pause adds the macro timing before what follows it, which the text then shows; from
        // there on the text is its own.
        const std::string again = convert(fromCompiled(back.records), 700).text;
        const bool pauses =
            std::any_of(timed.records().begin(), timed.records().end(),
                        [](const MacroRecord& r) { return r.message == WM_RECORDER_TIMEDPAUSE; });
        if (!pauses) {
            ASSERT_EQ(again, text) << "round " << round;
        }
        Compiled twice = compile(again);
        ASSERT_EQ(convert(fromCompiled(twice.records), 700).text, again) << "round " << round;
    }
}

} // namespace

} // namespace tarv::test
