// The macro editor by control number, on a scripted library: loading the text, the memory
// boxes, Save with its status texts and error selection, Help.
#include "scheduler/dialogs/edit_macro_dlg.h"

#include "tests/scheduler/dialogs/macro_dialog_fixture.h"

namespace tarv::test {
namespace {

using namespace res;

class EditMacroTest : public MacroDialogTest {
  protected:
    // Runs the editor on macro 7, named "Fill"; the script's answer ends it.
    int runEditor(const std::function<void(ui::DialogWindow&)>& script) {
        // Queued first, because DoModal opens the dialog and runs the script before it returns. If
        // the editor ends before it shows, the script does not run and the result is the editor's
        // own.
        boxes.answerModal([&](ui::DialogWindow& window) {
            script(window);
            return ui::IDOK;
        });
        CEditMacroDlg editor(boxes, fakeLibrary, data, "/help");
        // The number and the name must be in place before DoModal, which asks the library for the
        // text of this macro and puts the name in the caption.
        editor.m_nMacro = 7;
        editor.m_strName = "Fill";
        int result = editor.DoModal(formWindow->hwnd());
        macroAfter = editor.m_nMacro;
        return result;
    }
    // The editor is gone when runEditor returns, so its macro number is kept here. 7 means that no
    // new macro was taken over; another value is the number of the last successful compile.
    std::uint16_t macroAfter = 0;
};

TEST_F(EditMacroTest, ShowsTheMacroAsTextBelowTheMiddleOfItsOwner) {
    // The library separates lines with CR LF, while the edit control gives the text back with LF
    // alone, as the check on IDC_EDIT_TEXT expects.
    fakeLibrary.text = MacroText{"_controlDown c _controlUp \r\nab\r\n", false};
    runEditor([&](ui::DialogWindow& w) {
        EXPECT_EQ(w.caption(), "Edit Macro - Fill");
        EXPECT_EQ(w.text(IDC_EDIT_TEXT), "_controlDown c _controlUp \nab\n");
        EXPECT_EQ(w.text(IDC_EDIT_STATUS), "");
        // Placed before it shows; the frame it gets then may add a few pixels around it.
        ui::Rect frame = w.frame();
        ui::Rect owner = formWindow->frame();
        EXPECT_NEAR(frame.x + frame.width / 2, owner.x + owner.width / 2, 3);
        EXPECT_NEAR(frame.y + frame.height / 2, owner.y + owner.height / 2 + CEditMacroDlg::kMoveDown, 3);
    });
    EXPECT_EQ(fakeLibrary.textRequests, std::vector<std::uint16_t>{7});
    EXPECT_EQ(fakeLibrary.lastThreshold, 0xFFFFFFFFu) << "no timing lines";
    EXPECT_EQ(fakeLibrary.lastLineWidth, 100);
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(macroAfter, 7) << "closed without saving";
    EXPECT_EQ(data.m_bModified, 0);
}

TEST_F(EditMacroTest, NoTextMeansNoEditor) {
    // An empty optional stands for text the library could not deliver, which is different from an
    // empty macro.
    fakeLibrary.text = std::nullopt;
    bool ran = false;
    // 0 cannot come from the script, which would answer IDOK, so it shows that the dialog gave up
    // by itself.
    EXPECT_EQ(runEditor([&](ui::DialogWindow&) { ran = true; }), 0);
    EXPECT_FALSE(ran) << "the dialog ends before it shows";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Low memory, cannot edit.");
    EXPECT_EQ(boxes.boxes()[0].caption, "Insuffient Memory");
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK);
    EXPECT_EQ(macroAfter, 7);
}

TEST_F(EditMacroTest, ATextCutShortIsShownButNeverSaved) {
    // The true marks the text as cut short. Saving it would replace the whole macro with a part of
    // it, so Save must neither reach the compiler nor change the status line.
    fakeLibrary.text = MacroText{"abc", true};
    runEditor([&](ui::DialogWindow& w) {
        EXPECT_EQ(w.text(IDC_EDIT_TEXT), "abc");
        w.click(IDC_EDIT_SAVE);
        EXPECT_EQ(w.text(IDC_EDIT_STATUS), "");
    });
    // One box in total: the warning comes on loading, and the click on Save adds no second one.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text,
              "Edit Control Overflow. There is not enough edit memory to fully load the "
              "macro. You will not be allowed to save the text.");
    EXPECT_EQ(boxes.boxes()[0].caption, "Insuffient Memory");
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK);
    EXPECT_TRUE(fakeLibrary.compiles.empty());
    EXPECT_EQ(macroAfter, 7);
}

// The answers are used up in order, one for each Save: first an error with its range, then a
// success with the number of the new macro.
TEST_F(EditMacroTest, AnErrorIsSelectedWithoutTheFocusThenASecondSaveSucceeds) {
    fakeLibrary.text = MacroText{"ab", false};
    // The compiler's copy has CR LF: "ab" CR LF "_bogus" puts the keyword at bytes 4 to 10.
    fakeLibrary.compileAnswers.push_back({14, 0, 4, 10});
    fakeLibrary.compileAnswers.push_back({0, 33, 0, 0});
    runEditor([&](ui::DialogWindow& w) {
        // In the control's text the keyword stands at 3 to 9, one less than in the compiler's
        // copy, because the line break before it is one character here and two there.
        w.setText(IDC_EDIT_TEXT, "ab\n_bogus");
        w.setFocus(IDC_EDIT_SAVE);
        w.click(IDC_EDIT_SAVE);
        EXPECT_EQ(w.text(IDC_EDIT_STATUS), " Error: Not a keyword.");
        EXPECT_EQ(w.focusedControl(), IDC_EDIT_SAVE) << "the selection does not move the focus";
        EXPECT_EQ(fakeLibrary.compiles.back().text, "ab\r\n_bogus");
        EXPECT_EQ(fakeLibrary.compiles.back().client, 2);
        // The range goes into the compiler as 0, 0, so the values that come back are the
        // compiler's and not leftovers.
        EXPECT_EQ(fakeLibrary.lastRangeIn, (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
        EXPECT_EQ(data.m_bModified, 0);

        w.setText(IDC_EDIT_TEXT, "ab\n_home");
        // Success replaces the old error text, hands 33 to the caller and marks the data as
        // modified. The failed Save before it did none of this.
        w.click(IDC_EDIT_SAVE);
        EXPECT_EQ(w.text(IDC_EDIT_STATUS), " Compile successful.");
    });
    EXPECT_EQ(macroAfter, 33);
    EXPECT_EQ(data.m_bModified, 1);
    EXPECT_TRUE(fakeLibrary.freed.empty()) << "the macro being edited is the manager's to free";
}

TEST_F(EditMacroTest, EveryResultHasItsStatusText) {
    // 4 and 16 have texts of their own; 5, 8 and -3 share the general one. The negative value
    // makes sure that a result below zero is not taken for success.
    struct Case {
        std::int16_t result;
        const char* status;
    } cases[] = {{4, " Low Memory. Macro not compiled."},
                 {16, " Error in argument. "},
                 {5, " Unknown Error: Compile Failed"},
                 {8, " Unknown Error: Compile Failed"},
                 {-3, " Unknown Error: Compile Failed"}};
    fakeLibrary.text = MacroText{"x", false};
    runEditor([&](ui::DialogWindow& w) {
        for (const Case& c : cases) {
            // One answer is queued for each click, so every Save gets the result of its own row.
            fakeLibrary.compileAnswers.push_back({c.result, 0, 0, 0});
            w.click(IDC_EDIT_SAVE);
            EXPECT_EQ(w.text(IDC_EDIT_STATUS), c.status) << c.result;
        }
    });
    // Five failed compiles in a row leave the macro number and the modified mark as they were.
    EXPECT_EQ(macroAfter, 7);
    EXPECT_EQ(data.m_bModified, 0);
}

// Macro 20 is known to the editor alone, so once 21 replaces it the editor has to free it or it
// would stay in the library. Macro 7 is still the caller's and is not freed.
TEST_F(EditMacroTest, TwoSavesKeepTheSecondMacroAndFreeTheFirst) {
    fakeLibrary.text = MacroText{"a", false};
    fakeLibrary.compileAnswers.push_back({0, 20, 0, 0});
    fakeLibrary.compileAnswers.push_back({0, 21, 0, 0});
    runEditor([&](ui::DialogWindow& w) {
        w.click(IDC_EDIT_SAVE);
        w.click(IDC_EDIT_SAVE);
    });
    EXPECT_EQ(macroAfter, 21);
    // Each pair is the client number followed by the macro number.
    EXPECT_EQ(fakeLibrary.freed, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{2, 20}}));
}

TEST_F(EditMacroTest, TheCompilerGetsTheFirst4999Characters) {
    fakeLibrary.text = MacroText{"", false};
    runEditor([&](ui::DialogWindow& w) {
        // 5000 characters in all: the b is number 4999 and the last to pass, the c is cut off. Two
        // different letters at the end make a limit that is off by one visible.
        w.setText(IDC_EDIT_TEXT, std::string(4998, 'a') + "bc");
        w.click(IDC_EDIT_SAVE);
    });
    ASSERT_EQ(fakeLibrary.compiles.size(), 1u);
    EXPECT_EQ(fakeLibrary.compiles[0].text, std::string(4998, 'a') + "b");
}

TEST_F(EditMacroTest, HelpOpensTheMacroLanguagePage) {
    fakeLibrary.text = MacroText{"", false};
    // The directory is the one given to the editor's constructor in runEditor; the page name comes
    // from the dialog itself.
    runEditor([&](ui::DialogWindow& w) { w.click(IDC_EDIT_HELP); });
    EXPECT_EQ(boxes.helpRequests(),
              (std::vector<std::pair<std::string, std::string>>{{"/help", "macro_language.html"}}));
}

} // namespace
} // namespace tarv::test
