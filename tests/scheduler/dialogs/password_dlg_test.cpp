// The password prompt and the change dialog by control number, and the commands they guard.
#include "scheduler/dialogs/change_password_dlg.h"
#include "scheduler/dialogs/password_dlg.h"

#include "tests/scheduler/dialogs/macro_dialog_fixture.h"

#include <filesystem>

namespace tarv::test {
namespace {

using namespace res;
using ui::IDCANCEL;
using ui::IDOK;
using ui::IDYES;

// Plays user sessions against the password prompt, the change dialog and the macro manager, then
// checks the message boxes, the password in memory and the files they leave behind. A test first
// queues scripted runs on boxes, then makes the call that opens the dialogs; the runs are used up
// in the order the dialogs open. So a prompt's run is queued before that of the change dialog its
// button opens. Prompt and change dialog share keeper, which holds the password in force and the
// settings that say where it is stored.
std::string repeated(const std::string& text, int count) {
    std::string result;
    for (int i = 0; i < count; ++i)
        result += text;
    return result;
}

// The scripted boxes, the owner window and keeper come from MacroDialogTest. The answer helpers
// open nothing themselves, so they have to be called before the dialog opens.
class PasswordDialogTest : public MacroDialogTest {
  protected:
    // The prompt as a guarded command runs it.
    bool guardedCommandMayGoOn() { return PasswordAllows(boxes, formWindow->hwnd(), keeper); }
    // A prompt run that types text and presses OK.
    void answerPrompt(const std::string& text) {
        // The lambda keeps its own copy of text, because it runs later, when the prompt opens, and
        // the caller's string may be a temporary that is gone by then.
        boxes.answerModal([text](ui::DialogWindow& w) {
            w.setText(IDC_PASSWORD, text);
            w.click(IDOK);
            // The click has already ended the dialog, so -1 leaves its result alone; a run that
            // returns a code such as IDOK closes the dialog with it.
            return -1;
        });
    }
    // A change dialog run that fills the three fields and presses OK, then Cancel if it stays open.
    static std::function<int(ui::DialogWindow&)> changeTo(std::string current, std::string fresh,
                                                          std::string again) {
        return [=](ui::DialogWindow& w) {
            w.setText(IDC_CURRENT_PASSWORD, current);
            w.setText(IDC_NEW_PASSWORD, fresh);
            w.setText(IDC_REENTER_PASSWORD, again);
            w.click(IDOK);
            // An accepted change has closed the dialog at OK. A refused one is still open, and
            // Cancel then makes DoModal give IDCANCEL, which is how a test tells the two apart.
            if (!w.isEnded())
                w.click(IDCANCEL);
            return -1;
        };
    }
};

TEST_F(PasswordDialogTest, WithoutAPasswordNothingIsAsked) {
    EXPECT_TRUE(guardedCommandMayGoOn());
    EXPECT_TRUE(boxes.modalCaptions().empty());
}

TEST_F(PasswordDialogTest, OnlyTheExactPasswordOpens) {
    setPassword("Secret");
    struct Case {
        std::string typed;
        bool opens;
    } cases[] = {{"Secret", true}, {"secret", false}, {"SECRET", false}, {"Secret ", false}, {"", false}};
    // The refused rows differ from the password by case, by a trailing blank or by being empty, so
    // the comparison must neither trim nor fold case.
    for (const Case& c : cases) {
        boxes.clearBoxes();
        answerPrompt(c.typed);
        EXPECT_EQ(guardedCommandMayGoOn(), c.opens) << c.typed;
        if (c.opens) {
            EXPECT_TRUE(boxes.boxes().empty()) << c.typed;
            continue;
        }
        ASSERT_EQ(boxes.boxes().size(), 1u) << "a wrong password closes the prompt at once";
        EXPECT_EQ(boxes.boxes()[0].text, "Password is incorrect. Access denied.");
        EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK | ui::MB_ICONSTOP);
        EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
        EXPECT_NE(boxes.boxes()[0].owner, formWindow->hwnd()) << "owned by the prompt";
    }
    EXPECT_EQ(boxes.modalCaptions().front(), "Tarvex Password");
    // To the guarded command a cancelled prompt is a refusal, just as a wrong password is.
    boxes.answerModal([](ui::DialogWindow& w) {
        w.click(IDCANCEL);
        return -1;
    });
    EXPECT_FALSE(guardedCommandMayGoOn()) << "Cancel";
}

TEST_F(PasswordDialogTest, TheEntryTakes63Characters) {
    setPassword(std::string(63, 'p'));
    struct Case {
        std::size_t typed;
        bool opens;
    } cases[] = {{62, false}, {63, true}, {64, true}}; // typing stops at 63
    // Of 64 typed letters the first 63 remain and equal the password, so that row opens; 62
    // letters are one short.
    for (const Case& c : cases) {
        answerPrompt(std::string(c.typed, 'p'));
        EXPECT_EQ(guardedCommandMayGoOn(), c.opens) << c.typed;
    }
}

TEST_F(PasswordDialogTest, TheChangeDialogTestsInOrderAndStaysOpenOnEachFailure) {
    setPassword("Secret");
    struct Case {
        std::string current, fresh, again;
        const char* message;
    } cases[] = {
        {"secret", "", "x", "The current password typed in is not correct."},
        {"Secret", "New", "new", "The new passwords typed in are not the same."},
        {"Secret", "", "", "You must enter a new password."},
        {"Secret", std::string(64, 'n'), std::string(64, 'n'),
         "The new password is too long: it can have at most 63 characters.\n(Letters outside the English "
         "alphabet "
         "and other symbols may count as two or more.)"},
        // 32 letters that take two bytes each: more than the file's 63.
        {"Secret", repeated("\xC3\xA9", 32), repeated("\xC3\xA9", 32),
         "The new password is too long: it can have at most 63 characters.\n(Letters outside the English "
         "alphabet "
         "and other symbols may count as two or more.)"},
    };
    // The first row breaks three rules at once: wrong current password, unequal new ones, empty
    // new one. Its message shows that the current password is tested first. In the third row the
    // two empty entries are equal, so it takes a test of its own to refuse them.
    for (const Case& c : cases) {
        boxes.clearBoxes();
        boxes.answerModal(changeTo(c.current, c.fresh, c.again));
        // The dialog is new in each round but keeper is not, so a change that slipped through
        // would show in the matches check and spoil the later rows.
        CChangePasswordDlg change(boxes, keeper);
        EXPECT_EQ(change.DoModal(formWindow->hwnd()), IDCANCEL) << c.message;
        ASSERT_EQ(boxes.boxes().size(), 1u) << c.message;
        EXPECT_EQ(boxes.boxes()[0].text, c.message);
        EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK | ui::MB_ICONSTOP);
        EXPECT_EQ(boxes.boxes()[0].caption, kAppCaption);
        EXPECT_TRUE(keeper.password.matches("Secret")) << "nothing changes";
    }
    EXPECT_EQ(boxes.modalCaptions().back(), "Tarvex Change Password");
    // 63 characters is the most the file has ever held.
    boxes.answerModal(changeTo("Secret", std::string(63, 'n'), std::string(63, 'n')));
    CChangePasswordDlg change(boxes, keeper);
    EXPECT_EQ(change.DoModal(formWindow->hwnd()), IDOK);
    EXPECT_TRUE(keeper.password.matches(std::string(63, 'n')));
}

TEST_F(PasswordDialogTest, AChangeIsSavedAndOnlyTheNewPasswordOpensThePrompt) {
    setPassword("Secret");
    // Change, then try the old password: refused.
    boxes.answerModal([](ui::DialogWindow& w) {
        // The change dialog runs inside this click and takes the next queued run, so the new
        // password is in force when the click returns.
        w.click(IDC_CHANGE_PASSWORD);
        EXPECT_FALSE(w.isEnded()) << "the prompt stays open after a change";
        w.setText(IDC_PASSWORD, "Secret");
        w.click(IDOK);
        return -1;
    });
    boxes.answerModal(changeTo("Secret", "Sesame", "Sesame"));
    EXPECT_FALSE(guardedCommandMayGoOn());
    // The refusal is the sole box: a successful change says nothing.
    EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{"Password is incorrect. Access denied."});
    EXPECT_EQ(readText(keeper.settings.passwordPath()).size(), 64u) << "written at once";
    EXPECT_TRUE(LoadPassword(keeper.settings).password.matches("Sesame"));

    answerPrompt("Sesame");
    EXPECT_TRUE(guardedCommandMayGoOn());

    // Cancel after a change: the new password stays, the command does not run.
    boxes.answerModal([](ui::DialogWindow& w) {
        w.click(IDC_CHANGE_PASSWORD);
        w.click(IDCANCEL);
        return -1;
    });
    boxes.answerModal(changeTo("Sesame", "Third", "Third"));
    // Having changed the password does not count as entering it.
    EXPECT_FALSE(guardedCommandMayGoOn());
    EXPECT_TRUE(keeper.password.matches("Third"));
    EXPECT_TRUE(LoadPassword(keeper.settings).password.matches("Third"));
}

TEST_F(PasswordDialogTest, APasswordThatCannotBeSavedHoldsUntilTheProgramEnds) {
    setPassword("Secret");
    // Nothing creates this directory, so the save that follows the change fails.
    keeper.settings.directory = scratch.file("missing");
    boxes.answerModal([](ui::DialogWindow& w) {
        w.click(IDC_CHANGE_PASSWORD);
        w.setText(IDC_PASSWORD, "Sesame");
        w.click(IDOK);
        return -1;
    });
    boxes.answerModal(changeTo("Secret", "Sesame", "Sesame"));
    // The failed save does not undo the change in memory, so the prompt, still open, accepts
    // Sesame.
    EXPECT_TRUE(guardedCommandMayGoOn());
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Cannot open output file. Password NOT saved to disk.");
    EXPECT_EQ(boxes.boxes()[0].owner, 0) << "no owner";
    EXPECT_EQ(boxes.boxes()[0].caption, "Error") << "no caption of its own";
    EXPECT_EQ(boxes.boxes()[0].style, ui::MB_OK | ui::MB_ICONSTOP);
}

TEST_F(PasswordDialogTest, TheInstallationsPasswordGuardsUntilTheFirstChangeWritesTheFile) {
    writeBytes(keeper.settings.initialPasswordPath(), [] {
        std::string record = password::encodeRecord(*password::hash("Setup", kTestHashCost));
        return std::vector<std::uint8_t>(record.begin(), record.end());
    }());
    // keeper existed before the file was written, so the password has to be loaded into it by
    // hand.
    keeper.password = LoadPassword(keeper.settings).password;
    answerPrompt("Setup");
    EXPECT_TRUE(guardedCommandMayGoOn());
    // Opening with the installation's password writes nothing; it takes a change to create the
    // password file.
    EXPECT_FALSE(std::filesystem::exists(keeper.settings.passwordPath()));

    boxes.answerModal([](ui::DialogWindow& w) {
        w.click(IDC_CHANGE_PASSWORD);
        w.click(IDCANCEL);
        return -1;
    });
    boxes.answerModal(changeTo("Setup", "Mine", "Mine"));
    EXPECT_FALSE(guardedCommandMayGoOn());
    PasswordLoad again = LoadPassword(keeper.settings);
    EXPECT_TRUE(again.password.matches("Mine")) << "the file now overrides the installation's password";
    EXPECT_FALSE(again.password.matches("Setup"));
}

TEST_F(PasswordDialogTest, DeletingAndEditingAMacroAskFirst) {
    addMacro("Guarded", 3);
    fakeLibrary.text = MacroText{"a", false};
    // Without a password: straight to the question and the editor.
    boxes.answerBox(ui::IDNO);
    // The No queued above leaves the macro in place, so Edit still has something to open.
    thenModal([](ui::DialogWindow& editor) {
        EXPECT_EQ(editor.caption(), "Edit Macro - Guarded");
        return IDOK;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_DELETE);
        w.click(IDC_MACRO_EDIT);
        w.click(IDCANCEL);
    });
    // Two captions, the manager and the editor: no prompt came between them.
    EXPECT_EQ(boxes.modalCaptions(),
              (std::vector<std::string>{"Tarvex Macro Recorder", "Edit Macro - Guarded"}));

    setPassword("Secret");
    boxes.clearBoxes();
    // The wrong password answers the prompt of Delete and the cancelled run that of Edit, because
    // the two commands ask separately.
    thenModal([](ui::DialogWindow& prompt) {
        prompt.setText(IDC_PASSWORD, "wrong");
        prompt.click(IDOK);
        return -1;
    });
    thenModal([](ui::DialogWindow& prompt) {
        prompt.click(IDCANCEL);
        return -1;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_DELETE);
        w.click(IDC_MACRO_EDIT);
        w.click(IDCANCEL);
    });
    // A refused Delete does not reach its question, and a cancelled prompt adds no box.
    EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{"Password is incorrect. Access denied."});
    EXPECT_EQ(data.m_macros.size(), 1u);
    EXPECT_EQ(fakeLibrary.textRequests.size(), 1u) << "no editor after a cancelled prompt";

    boxes.clearBoxes();
    // Yes answers the delete question, which comes after the prompt has accepted the password.
    boxes.answerBox(IDYES);
    thenModal([](ui::DialogWindow& prompt) {
        prompt.setText(IDC_PASSWORD, "Secret");
        prompt.click(IDOK);
        return -1;
    });
    runManager("", [&](ui::DialogWindow& w) {
        w.click(IDC_MACRO_DELETE);
        w.click(IDCANCEL);
    });
    EXPECT_TRUE(data.m_macros.empty());
}

} // namespace
} // namespace tarv::test
