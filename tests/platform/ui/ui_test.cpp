/*
 * Checks the parts of the ui layer that need no window system: decoding box styles, the scripted
 * and stderr ui, file filter text, and number and prompt text. Boxes go through messageBox, which
 * hands a ui the style, caption and text and returns a button id. ScriptedUi takes its answers
 * from a queue or a handler and keeps the requests for later inspection, while StderrUi answers
 * with the default button. The text helpers are run on tables or literals, with malformed input
 * among them.
 */
#include "platform/ui/field_exchange.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "platform/ui/ui.h"

#include <gtest/gtest.h>

using namespace tarv::ui;

namespace tarv::test {

TEST(MessageBoxStyle, DecodesButtonsIconDefaultAndEscape) {
    // The default flag counts buttons from the left. With MB_OKCANCEL, MB_DEFBUTTON3 points past
    // the two buttons, so the default falls back to the first, IDOK. The escape id is IDCANCEL
    // where that button exists and IDOK for a lone OK; Yes/No and Abort/Retry/Ignore have neither,
    // so it is 0.
    struct Case {
        unsigned style;
        std::vector<int> ids;
        BoxIcon icon;
        int defaultId;
        int escapeId;
    } cases[] = {
        {MB_OK | MB_ICONSTOP, {IDOK}, BoxIcon::Stop, IDOK, IDOK},
        {MB_YESNOCANCEL | MB_ICONQUESTION, {IDYES, IDNO, IDCANCEL}, BoxIcon::Question, IDYES, IDCANCEL},
        {MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2,
         {IDYES, IDNO, IDCANCEL},
         BoxIcon::Question,
         IDNO,
         IDCANCEL},
        {MB_YESNO | MB_DEFBUTTON2, {IDYES, IDNO}, BoxIcon::None, IDNO, 0},
        {MB_OKCANCEL | MB_ICONINFORMATION | MB_DEFBUTTON3,
         {IDOK, IDCANCEL},
         BoxIcon::Information,
         IDOK,
         IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION,
         {IDABORT, IDRETRY, IDIGNORE},
         BoxIcon::Exclamation,
         IDABORT,
         0},
        {MB_RETRYCANCEL | MB_DEFBUTTON2, {IDRETRY, IDCANCEL}, BoxIcon::None, IDCANCEL, IDCANCEL},
    };
    for (const Case& c : cases) {
        MessageBox box;
        box.style = c.style;
        // Styles are combined flags, so a failure prints them in hex.
        EXPECT_EQ(box.buttonIds(), c.ids) << std::hex << c.style;
        EXPECT_EQ(box.icon(), c.icon) << std::hex << c.style;
        EXPECT_EQ(box.defaultId(), c.defaultId) << std::hex << c.style;
        EXPECT_EQ(box.escapeId(), c.escapeId) << std::hex << c.style;
    }
    MessageBox systemModal;
    systemModal.style = MB_OK | MB_SYSTEMMODAL;
    EXPECT_EQ(systemModal.modality(), BoxModality::System);
}

TEST(ScriptedUi, RecordsEveryBoxAndAnswersFromTheScript) {
    ScriptedUi scripted;
    // Answers are used up in order, one for each box.
    scripted.answerBoxes({IDNO, IDYES});
    EXPECT_EQ(messageBox(scripted, 7, "first?", "Caption", MB_YESNOCANCEL | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(messageBox(scripted, 7, "second?", "Caption", MB_YESNOCANCEL | MB_ICONQUESTION), IDYES);
    // Nothing queued: the default button answers, and the test can see it was not expected.
    EXPECT_EQ(messageBox(scripted, 0, "Cannot load.\nStop.", nullptr, MB_OK | MB_ICONSTOP), IDOK);
    // The queue is empty, so MB_DEFBUTTON2 decides and the second button, IDNO, answers.
    EXPECT_EQ(messageBox(scripted, 0, "Really?", "", MB_YESNOCANCEL | MB_DEFBUTTON2), IDNO);
    ASSERT_EQ(scripted.boxes().size(), 4u);
    // Boxes answered by default are still recorded: four in all, two of them without a scripted
    // answer.
    EXPECT_EQ(scripted.unansweredBoxes(), 2u);
    EXPECT_EQ(scripted.boxes()[0].owner, 7);
    EXPECT_EQ(scripted.boxes()[0].caption, "Caption");
    EXPECT_EQ(scripted.boxes()[2].caption, "Error") << "a null caption is the system's default";
    EXPECT_EQ(scripted.boxes()[2].text, "Cannot load.\nStop.");
    EXPECT_EQ(scripted.boxes()[3].caption, "") << "an empty caption stays empty";

    // A handler chooses by looking at the box. Its answers count as expected, so the number of
    // unanswered boxes stays at 2.
    scripted.onBox([](const MessageBox& box) { return box.text == "cancel me" ? IDCANCEL : IDOK; });
    EXPECT_EQ(messageBox(scripted, 0, "cancel me", nullptr, MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(scripted.unansweredBoxes(), 2u);
}

TEST(StderrUi, AnswersEveryBoxWithItsDefaultButtonAndBuildsNoDialog) {
    StderrUi ui;
    struct Case {
        unsigned style;
        int answer;
    };
    // The last case shows that the default is used and not the escape button: Retry/Cancel without
    // a default flag answers IDRETRY.
    for (Case c : {Case{MB_OK | MB_ICONSTOP, IDOK}, Case{MB_YESNO | MB_DEFBUTTON2, IDNO},
                   Case{MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL}, Case{MB_RETRYCANCEL, IDRETRY}})
        EXPECT_EQ(messageBox(ui, 0, "Stop?", "Caption", c.style), c.answer) << std::hex << c.style;
    EXPECT_EQ(ui.openFileName(OpenFileRequest{}), std::nullopt);
    EXPECT_FALSE(ui.showHelp("/help", ""));
    // The clipboard still works without a display: text set on this ui can be read back from it.
    ui.setClipboardText("Backup");
    EXPECT_EQ(ui.clipboardText(), "Backup");
}

TEST(ScriptedUi, RecordsFileAndHelpRequests) {
    ScriptedUi scripted;
    // Queues a single answer, so the second request below finds none. Both requests are recorded
    // all the same.
    scripted.answerOpenFile(std::string("/usr/bin/true"));
    OpenFileRequest request;
    request.title = "Select a File";
    EXPECT_EQ(scripted.openFileName(request), std::optional<std::string>("/usr/bin/true"));
    EXPECT_EQ(scripted.openFileName(request), std::nullopt) << "no answer left: cancelled";
    ASSERT_EQ(scripted.openFileRequests().size(), 2u);
    EXPECT_EQ(scripted.openFileRequests()[0].title, "Select a File");
    // Unlike StderrUi, the scripted ui reports help as shown and records the request.
    EXPECT_TRUE(scripted.showHelp("/help", ""));
    ASSERT_EQ(scripted.helpRequests().size(), 1u);
    scripted.setClipboardText("Backup");
    EXPECT_EQ(scripted.clipboardText(), "Backup");
}

TEST(FileFilter, SplitsNameAndPatternPairs) {
    // Eight pieces between bars make four pairs. The blanks around the bars are not part of a name
    // or pattern, and the closing bars add no empty filter.
    auto filters = parseFileFilter(
        "Executable (*.exe) | *.exe | Batch (*.bat) | *.bat | DOS (*.pif) | *.pif | DOS (*.com) | *.com ||");
    ASSERT_EQ(filters.size(), 4u);
    EXPECT_EQ(filters[0].name, "Executable (*.exe)");
    EXPECT_EQ(filters[0].pattern, "*.exe");
    EXPECT_EQ(filters[3].name, "DOS (*.com)");
    EXPECT_EQ(filters[3].pattern, "*.com");
    EXPECT_TRUE(parseFileFilter("").empty());
    EXPECT_EQ(parseFileFilter("All|*.*").size(), 1u) << "no closing bars";
    // A name with no pattern after it makes no filter.
    EXPECT_TRUE(parseFileFilter("Lonely name").empty());
}

TEST(FileFilter, TheExecutableFilesPatternMatchesEveryNameByPermission) {
    // The marker turns into the pattern * plus a flag, so code that matches on the pattern alone
    // would let every file through. It has to look at executableOnly too.
    auto filters = parseFileFilter("Programs | [executable] | Text | *.txt | Odd | [executable]x ||");
    ASSERT_EQ(filters.size(), 3u);
    EXPECT_EQ(filters[0].pattern, "*");
    EXPECT_TRUE(filters[0].executableOnly);
    EXPECT_FALSE(filters[1].executableOnly);
    EXPECT_EQ(filters[2].pattern, "[executable]x") << "only the whole pattern is the marker";
    EXPECT_FALSE(filters[2].executableOnly);
}

TEST(FieldExchangeText, ParsesIntegersAsThePromptsExpect) {
    // Blanks and tabs around the number are allowed, but not inside it, and no other characters
    // may follow. Both ends of the int range parse, and one past the upper end is refused instead
    // of wrapping. The value column has no meaning where ok is false.
    struct Case {
        const char* text;
        bool ok;
        int value;
    } cases[] = {
        {"12", true, 12},
        {"  5", true, 5},
        {"\t-3 ", true, -3},
        {"+7", true, 7},
        {"", false, 0},
        {"  ", false, 0},
        {"1a", false, 0},
        {"a1", false, 0},
        {"1 2", false, 0},
        {"-", false, 0},
        {"2147483647", true, 2147483647},
        {"2147483648", false, 0},
        {"-2147483648", true, -2147483647 - 1},
        {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        // No case expects -99, so a parse that reports success without storing a number is caught.
        int value = -99;
        EXPECT_EQ(parseInteger(c.text, value), c.ok) << c.text;
        // After a failed parse nothing is checked about value.
        if (c.ok) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
    // The arguments fill the prompt's places in the order given.
    EXPECT_EQ(formatPrompt(kPromptIntegerRange, {"0", "59"}), "Please enter an integer between 0 and 59.");
    EXPECT_EQ(formatPrompt(kPromptMaxChars, {"512"}), "Please enter no more than 512 characters.");
    // Counts characters and not bytes: the two bytes c3 a9 are one UTF-8 character, so six bytes
    // give 5.
    EXPECT_EQ(characterCount("h\xc3\xa9llo"), 5u);
}

} // namespace tarv::test
