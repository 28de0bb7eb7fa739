// A desktop where input cannot work: recording and playing say why once, and refuse; macros
// that need no input still run.
#include "tests/recorder/hooks/hook_fixture.h"

namespace tarv::test {
namespace {

// On top of the shared hook fixture, makes the input layer report itself unusable before the test
// body runs, so no command gets to see working input.
class InputUnavailableTest : public HookTest {
  protected:
    void SetUp() override {
        HookTest::SetUp();
        input.setUnavailable("the X server has no RECORD extension, which recording needs");
    }
};

// A fixed sentence, then the reason given to setUnavailable() word for word, then a full stop.
// Changing the reason in SetUp() breaks this text too.
constexpr const char* kSaid =
    "Macros cannot be recorded or played on this desktop: the X server has no RECORD extension, which "
    "recording needs.";

TEST_F(InputUnavailableTest, RecordingAndPlayingSayWhyOnceAndRefuse) {
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A'), keyRecord(WM_KEYUP, 'A', 10)});

    request.recordFlags = 1;
    request.macro = macro;
    EXPECT_EQ(command(REC_RECORD), RS_BUSY);
    ASSERT_EQ(boxes.boxTexts(), std::vector<std::string>{kSaid});
    EXPECT_EQ(boxes.boxes()[0].caption, "Macro Recorder");
    EXPECT_EQ(macroRecords(macro).size(), 2u) << "the macro in the slot is kept";

    // Three commands are refused in all, two records and one play, and they share the one message.
    EXPECT_EQ(command(REC_RECORD), RS_BUSY);
    request.macro = macro;
    EXPECT_EQ(command(REC_PLAY), RS_BUSY);
    // Runs the loop on, so that an injection merely put off would show up in the checks below.
    loop.advance(1000);
    EXPECT_EQ(boxes.boxTexts().size(), 1u) << "said once";
    EXPECT_TRUE(input.injections().empty());
    EXPECT_FALSE(context.playback().hookInstalled());
    EXPECT_FALSE(context.recording().hookInstalled());
}

TEST_F(InputUnavailableTest, ListsAndScriptsNeedNoInputAndStillRun) {
    char text[] = "_execute xterm";
    // The client number goes in first; the new macro's number comes back in the second word, which
    // is read below.
    std::uint16_t ids[2] = {client, 0};
    std::uint16_t range[2] = {0, 0};
    ASSERT_EQ(TEXTTOMACRO(text, ids, range, 0, 100), TTM_OK);
    request.macro = ids[1];
    request.targetWnd = notifyWnd;
    EXPECT_EQ(command(REC_PLAY), RS_OK);
    EXPECT_EQ(request.kindPlayed, 1);
    EXPECT_TRUE(boxes.boxTexts().empty());
}

TEST_F(HookTest, WhereMacrosPlayButCannotBeRecordedRecordingAloneSaysWhyOnce) {
    input.setRecordingUnavailable("nothing here shows other programs' keys");
    const std::uint16_t macro = storeMacro({keyRecord(WM_KEYDOWN, 'A'), keyRecord(WM_KEYUP, 'A', 10)});
    request.recordFlags = 1;
    request.macro = macro;
    EXPECT_EQ(command(REC_RECORD), RS_BUSY);
    EXPECT_EQ(command(REC_RECORD), RS_BUSY);
    // Names recording alone, without the "or played" of kSaid, since playing still works here.
    EXPECT_EQ(boxes.boxTexts(),
              std::vector<std::string>{"Macros cannot be recorded on this desktop: nothing here "
                                       "shows other programs' keys."});
    EXPECT_FALSE(context.recording().hookInstalled());
    EXPECT_EQ(macroRecords(macro).size(), 2u) << "the macro in the slot is kept";

    request.macro = macro;
    EXPECT_EQ(command(REC_PLAY), RS_OK);
    loop.advance(1000);
    // One injection for each stored record, the press and the release.
    EXPECT_EQ(input.injections().size(), 2u);
    EXPECT_EQ(boxes.boxTexts().size(), 1u);
}

// The counterpart with working input: the same command succeeds and installs the hook.
TEST_F(HookTest, WhereInputWorksNothingIsSaid) {
    request.recordFlags = 1;
    EXPECT_EQ(command(REC_RECORD), RS_OK);
    EXPECT_TRUE(boxes.boxTexts().empty());
    EXPECT_TRUE(context.recording().hookInstalled());
}

} // namespace
} // namespace tarv::test
