// The main form's Macros command and the password step of Delete Event.
#include "platform/shell/fake/fake_shell.h"
#include "scheduler/app/tarvex_app.h"
#include "scheduler/dialogs/macro_control.h"
#include "scheduler/dialogs/password_file.h"
#include "scheduler/resources/macro_ids.h"
#include "tests/scheduler/app/form_fixture.h"
#include "tests/scheduler/dialogs/fake_macro_library.h"
#include "tests/support/scratch_directory.h"

namespace tarv::test {
namespace {

using namespace res;

constexpr const char* kCaption = "Tarvex Plus For Windows 1.05";

// Gives the form a working macro control and password keeper, both left null by the base fixture.
// They are set in the constructor because start() reads the two pointers when it fills the
// services.
class FormMacrosTest : public FormTest {
  protected:
    FormMacrosTest() {
        macros = &control;
        password = &keeper;
        // Keeps the password file inside this test's scratch directory, so no test meets a file
        // written by another.
        keeper.settings.directory = scratch.path();
        keeper.settings.hashCost = 4;
    }
    void addMacro(const std::string& name, std::int32_t slot) {
        auto macro = std::make_unique<CMacro>();
        macro->m_strName = name;
        macro->m_nSlot = slot;
        theBaseData.addMacro(std::move(macro));
    }

    ScratchDirectory scratch;
    FakeMacroLibrary library;
    fake::FakeShell shell;
    MacroControl control{theBaseData, library, shell, boxes, loop, nullptr};
    PasswordKeeper keeper;
};

TEST_F(FormMacrosTest, TheManagerOpensWithTheMacroNameAndAssignFillsItIn) {
    addMacro("Mail", 1);
    addMacro("Report", 2);
    start();
    w().setText(IDC_TITLE, "Morning");
    w().setText(IDC_EVENT, "xedit");
    // 76 characters that begin with "report" in lower case. It must not count as a match for
    // Report, so a comparison of only the leading characters would fail this case.
    const std::string longName = "report" + std::string(70, 'x');
    struct Case {
        // A name that matches apart from case selects its macro, while an empty or unknown name
        // falls back to Mail. Assign then writes the list's own spelling, so "REPORT" in the field
        // turns into "Report".
        std::string field;
        const char* selected;
    } cases[] = {{"REPORT", "Report"}, {"", "Mail"}, {longName, "Mail"}};
    for (const Case& c : cases) {
        w().setText(IDC_MACRO_NAME, c.field);
        std::string shownSelected;
        // The script is queued first and runs inside the click on Macros below. It reads the
        // selection before pressing Assign, since that press is what changes the form.
        boxes.answerModal([&](ui::DialogWindow& manager) {
            shownSelected = manager.text(IDC_MACRO_LIST);
            manager.click(IDC_MACRO_ASSIGN);
            return -1;
        });
        w().click(IDC_MACROS);
        EXPECT_EQ(shownSelected, c.selected) << c.field;
        EXPECT_EQ(w().text(IDC_MACRO_NAME), c.selected) << "Assign writes the name into the form";
    }
    EXPECT_EQ(boxes.modalCaptions().size(), 3u);
    EXPECT_EQ(saves, 0) << "nothing changed, nothing saved";

    // Closed after a change: the lists are saved; the field keeps what it had.
    boxes.answerModal([&](ui::DialogWindow& manager) {
        // The Yes has to be queued before the click on Delete, because the confirmation opens and
        // is answered within that click.
        boxes.answerBox(ui::IDYES);
        manager.click(IDC_MACRO_DELETE);
        manager.click(ui::IDCANCEL);
        return -1;
    });
    w().click(IDC_MACROS);
    EXPECT_EQ(saves, 1);
    EXPECT_EQ(w().text(IDC_MACRO_NAME), "Mail");
    // One of the two macros is left: the manager's deletion took effect although the manager was
    // then closed with Cancel.
    EXPECT_EQ(theBaseData.m_macros.size(), 1u);
}

TEST_F(FormMacrosTest, DeleteEventAsksForThePasswordBeforeAnythingElse) {
    addEvent("Backup", "tar");
    start();
    // Without a password: the question at once.
    selectTitle("Backup");
    // Answering No keeps Backup in the list for the password cases that follow.
    boxes.answerBox(ui::IDNO);
    w().click(IDC_DELETE);
    EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{"Are you sure you want to delete Backup?"});
    EXPECT_TRUE(boxes.modalCaptions().empty());

    // The password is set while the form is already open. The form was given a pointer to this
    // keeper, so the next Delete has to ask for it without the form being reopened.
    ASSERT_TRUE(keeper.password.change("Secret", 4));
    struct Case {
        const char* typed;
        const char* box;
        int answer;
    } cases[] = {{"secret", "Password is incorrect. Access denied.", ui::IDOK},
                 {"Secret", "Are you sure you want to delete Backup?", ui::IDYES}};
    for (const Case& c : cases) {
        // Drops the boxes of the previous round so that boxTexts holds just this round's single
        // box. The modal captions are kept, which is why both prompts are counted at the end.
        boxes.clearBoxes();
        boxes.answerModal([typed = c.typed](ui::DialogWindow& prompt) {
            prompt.setText(IDC_PASSWORD, typed);
            prompt.click(ui::IDOK);
            return -1;
        });
        boxes.answerBox(c.answer);
        selectTitle("Backup");
        w().click(IDC_DELETE);
        EXPECT_EQ(boxes.boxTexts(), std::vector<std::string>{c.box}) << c.typed;
    }
    EXPECT_TRUE(theBaseData.m_events.empty()) << "deleted after the right password only";
    EXPECT_EQ(deletedTitles, std::vector<std::string>{"Backup"}) << "told once, after the deletion";
    EXPECT_EQ(boxes.modalCaptions(), (std::vector<std::string>{"Tarvex Password", "Tarvex Password"}));
}

TEST_F(FormMacrosTest, AnUnusablePasswordFileIsReportedOnceWhenTheFormOpens) {
    // Writes a file that exists but holds only three bytes, too few to be used as a password. It
    // has to be there before the application starts and reads it.
    writeBytes(keeper.settings.passwordPath(), {'$', '2', 'b'});
    std::string lockPath = scratch.file("lock");
    AppServices services;
    services.recorder = &recorder;
    services.runner = &runner;
    services.lockPaths = {lockPath};
    services.macros = &control;
    // Only the settings are passed on, not the fixture's keeper. The application fills its own
    // m_password from them, and that is the one checked at the end.
    services.passwordSettings = keeper.settings;
    Hwnd formWindow = 0;
    services.formOpened = [&](Hwnd window) { formWindow = window; };
    std::vector<std::string> seenAtOpening;
    // This test never calls start(): the application opens its own form, and the parameter hides
    // the fixture's member of the same name. Copying the box texts on entry shows that the message
    // came before anything was clicked.
    boxes.answerModal([&](ui::DialogWindow& form) {
        seenAtOpening = boxes.boxTexts();
        // Queued ahead of the click on Exit for the question that click may raise.
        boxes.answerBox(ui::IDYES);
        form.click(IDC_EXIT);
        return -1;
    });
    CTarvexApp app(context, services);
    app.InitInstance("", ui::ShowCommand::Normal, 0);
    ASSERT_EQ(seenAtOpening.size(), 1u);
    EXPECT_EQ(seenAtOpening[0],
              "The password file\n" + keeper.settings.passwordPath() +
                  "\nis damaged and was not used: deleting and editing are not guarded by a "
                  "password.");
    // The message must belong to the form's window, so the window has to exist, and formOpened to
    // have reported it, by the time the results are compared.
    EXPECT_EQ(boxes.boxes()[0].owner, formWindow);
    EXPECT_EQ(boxes.boxes()[0].caption, kCaption);
    EXPECT_FALSE(app.m_password.password.isSet());
}

} // namespace
} // namespace tarv::test
