#include "platform/ui/dialog_template.h"
#include "platform/ui/field_exchange.h"
#include "platform/ui/qt/qt_dialog.h"
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/scripted/scripted_ui.h"
#include "tests/platform/ui/qt_test_app.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tarv::ui;

namespace tarv::test {

namespace {

// Positions and sizes are in dialog units, not pixels. Order matters as well: the label serves the
// control that follows it, and kGroup on 14 opens the run of radio buttons that 15 continues.
// Controls 12 and 13 differ in kWantReturn, which decides who gets the Enter key.
constexpr ControlTemplate kControls[] = {
    {ControlKind::Label, kNoId, "&Name:", 4, 4, 40, 8},
    {ControlKind::DropDownCombo, 10, "", 48, 4, 100, 60, kSorted | kVScroll},
    {ControlKind::Edit, 11, "", 48, 20, 30, 12},
    {ControlKind::MultiLineEdit, 12, "", 48, 36, 100, 24},
    {ControlKind::MultiLineEdit, 13, "", 48, 64, 100, 24, kWantReturn},
    {ControlKind::RadioButton, 14, "AM", 4, 92, 30, 10, kGroup},
    {ControlKind::RadioButton, 15, "PM", 36, 92, 30, 10},
    {ControlKind::CheckBox, 16, "&Flag", 70, 92, 40, 10},
    {ControlKind::DropDownList, 17, "", 4, 106, 60, 50},
    {ControlKind::DefaultButton, 1, "OK", 4, 124, 40, 14},
    {ControlKind::Button, 20, "Other", 48, 124, 40, 14},
};

constexpr DialogTemplate kTemplate{500, "Test Dialog", 160, 142, "MS Sans Serif", 8, kSystemMenu, kControls};

// Keeps the commands in the order they arrive, so a test can compare a whole sequence, repeats
// included.
struct Recorder : DialogHandler {
    std::vector<std::pair<int, int>> commands;
    DialogWindow* window = nullptr;
    bool initialised = false;
    // Optional reaction to a command, called after the command is recorded; a test uses it to end
    // the dialog from within.
    std::function<void(int)> onCommandDo;
    void onInitDialog(DialogWindow& w) override {
        window = &w;
        // Noted at the moment of the call, because a check made after createDialog could not tell
        // whether the controls existed before init or came later.
        initialised = w.hasControl(10) && w.hwnd() != 0;
    }
    void onCommand(int id, int notifyCode) override {
        commands.emplace_back(id, notifyCode);
        if (onCommandDo)
            onCommandDo(id);
    }
};

class QtDialogTest : public ::testing::Test {
  protected:
    // Qt needs its application object before the first widget is made, so this runs ahead of each
    // test body.
    void SetUp() override { offscreenApp(); }
    QtUi ui;
    Recorder handler;
};

} // namespace

TEST_F(QtDialogTest, LaysOutInDialogUnitsAndHandsOutControlsByNumber) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(handler.initialised) << "init runs once controls and handle exist";
    auto& window = static_cast<QtDialogWindow&>(*dialog);
    QFontMetrics metrics(window.widget()->font());
    // The average letter width is measured over all 52 letters and rounded. A horizontal unit is a
    // quarter of it and a vertical unit an eighth of the font height. If the letters took 312
    // pixels, 312 / 26 = 12 and (12 + 1) / 2 = 6, so 160 units would be (160 * 6 + 2) / 4 = 240
    // pixels.
    int baseX =
        (metrics.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
    EXPECT_EQ(window.widget()->width(), (160 * baseX + 2) / 4);
    EXPECT_EQ(window.widget()->height(), (142 * metrics.height() + 4) / 8);
    EXPECT_EQ(window.control(11)->x(), (48 * baseX + 2) / 4);
    EXPECT_EQ(window.caption(), "Test Dialog");
    QLabel* name = nullptr;
    // The label has no number of its own, so it is looked up by its text, in which Qt keeps the
    // ampersand.
    for (QLabel* label : window.widget()->findChildren<QLabel*>()) {
        if (label->text() == "&Name:")
            name = label;
    }
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(name->buddy(), window.control(10)) << "a label's mnemonic leads to the control after it";
    EXPECT_EQ(windowHandler(dialog->hwnd()), &handler);
    EXPECT_EQ(ui.widgetFor(dialog->hwnd()), window.widget());
    EXPECT_FALSE(dialog->isVisible()) << "hidden until shown or run";

    // The handle is copied because the dialog is gone when it is checked; a destroyed dialog's
    // number must no longer count as a window.
    Hwnd hwnd = dialog->hwnd();
    dialog.reset();
    EXPECT_FALSE(isWindow(hwnd));
}

TEST_F(QtDialogTest, SortedComboKeepsItemDataAndSelection) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    const char* titles[] = {"backup", "Clean", "Archive", "zip"};
    // The data is the place in titles, so it shows whether each number moved with its text:
    // Archive sorts first and must still carry 2.
    for (int i = 0; i < 4; ++i)
        dialog->addItem(10, titles[i], i);
    ASSERT_EQ(dialog->itemCount(10), 4);
    std::vector<std::string> order;
    for (int i = 0; i < 4; ++i)
        order.push_back(dialog->itemText(10, i));
    EXPECT_EQ(order, (std::vector<std::string>{"Archive", "backup", "Clean", "zip"}))
        << "sorted without case";
    EXPECT_EQ(dialog->itemData(10, 0), 2);
    EXPECT_EQ(dialog->currentIndex(10), -1) << "adding items selects nothing";
    EXPECT_EQ(dialog->text(10), "");

    EXPECT_EQ(dialog->findItem(10, "BACKUP", CaseSensitivity::Insensitive), 1);
    EXPECT_EQ(dialog->findItem(10, "BACKUP", CaseSensitivity::Sensitive), -1);
    EXPECT_EQ(dialog->findItem(10, "back", CaseSensitivity::Insensitive), -1) << "whole text only";

    dialog->setText(10, "typed");
    // Middle sorts between Clean and zip, so Clean stays at index 2 for the choice below.
    dialog->addItem(10, "Middle", 9);
    EXPECT_EQ(dialog->text(10), "typed") << "typing survives a refill";

    // chooseItem acts like a user's choice and notifies the handler with kSelectionChanged.
    dialog->chooseItem(10, 2);
    EXPECT_EQ(dialog->text(10), "Clean");
    EXPECT_EQ(handler.commands.back(), std::make_pair(10, kSelectionChanged));
    dialog->setText(10, "Cleaner");
    EXPECT_EQ(dialog->currentIndex(10), -1) << "typing over a selection leaves none";
    // Nothing is selected at this point, yet setting -1 must still clear the typed text.
    dialog->setCurrentIndex(10, -1);
    EXPECT_EQ(dialog->text(10), "");

    for (const char* name : {"Once", "Hourly", "Daily"})
        dialog->addItem(17, name, 0);
    EXPECT_EQ(dialog->itemText(17, 0), "Once") << "unsorted list keeps its order";
    dialog->setCurrentIndex(17, 2);
    EXPECT_EQ(dialog->text(17), "Daily");
}

// Filling a sorted list at once must give the order that adding one by one gives, equal
// titles in the order they came, and the binary searches must find what a scan finds.
TEST_F(QtDialogTest, SortedListsFilledAtOnceMatchOneByOne) {
    // Holds titles that differ only in case, an exact duplicate, an empty title and one outside
    // ASCII, which are the inputs where two ways of sorting could drift apart.
    const std::vector<std::string> titles = {"backup",  "Zeta",  "Backup", "",  "alpha", "BACKUP", "b",
                                             "backups", "Alpha", "zeta",   "a", "Ärger", "backup"};
    auto byOne = ui.createDialog(kTemplate, handler, 0);
    Recorder otherHandler;
    auto atOnce = ui.createDialog(kTemplate, otherHandler, 0);
    std::vector<ListItem> items;
    for (std::size_t i = 0; i < titles.size(); ++i) {
        byOne->addItem(10, titles[i], static_cast<std::intptr_t>(i));
        items.push_back({titles[i], static_cast<std::intptr_t>(i)});
    }
    atOnce->setText(10, "typed");
    // setItems replaces the list, so this item must vanish; if it stayed, the counts compared
    // below would differ.
    atOnce->addItem(10, "gone after the refill", 99);
    atOnce->setItems(10, items);
    ASSERT_EQ(atOnce->itemCount(10), byOne->itemCount(10));
    for (int i = 0; i < byOne->itemCount(10); ++i) {
        EXPECT_EQ(atOnce->itemText(10, i), byOne->itemText(10, i)) << i;
        EXPECT_EQ(atOnce->itemData(10, i), byOne->itemData(10, i)) << i;
    }
    // A search without case has to land on the first of a run of equal titles, and 0 is the place
    // of the first "backup".
    EXPECT_EQ(byOne->itemData(10, byOne->findItem(10, "backup", CaseSensitivity::Insensitive)), 0)
        << "equal titles keep the order they came in";
    EXPECT_EQ(atOnce->currentIndex(10), -1);
    EXPECT_EQ(atOnce->text(10), "typed") << "typing survives a refill";

    // Some queries are present, some only in another case, and "0" and "zz" are in no title, so a
    // search has to fail cleanly too. "BACKUP" in exact case tests the binary search hardest: it
    // shares its place in the order with other spellings, so stopping at the first equal title
    // would miss it.
    const std::vector<std::string> queries = {"backup", "BACKUP", "bAcKuP",  "Backup", "",
                                              "zeta",   "ZETA",   "missing", "0",      "zz",
                                              "ärger",  "ÄRGER",  "backups", "b"};
    for (const std::string& query : queries) {
        for (CaseSensitivity sensitivity : {CaseSensitivity::Sensitive, CaseSensitivity::Insensitive}) {
            int scanned = -1;
            // The plain scan is the reference. It stops at the first match, so findItem must
            // return the lowest matching index and not just some match.
            for (int i = 0; i < atOnce->itemCount(10) && scanned < 0; ++i) {
                // Compared as QString, so that ignoring case also covers letters outside ASCII:
                // "ärger" has to find "Ärger".
                QString item = QString::fromStdString(atOnce->itemText(10, i));
                Qt::CaseSensitivity qt =
                    sensitivity == CaseSensitivity::Sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
                if (QString::compare(item, QString::fromStdString(query), qt) == 0)
                    scanned = i;
            }
            EXPECT_EQ(atOnce->findItem(10, query, sensitivity), scanned)
                << "'" << query << "' " << (sensitivity == CaseSensitivity::Sensitive ? "exact" : "any case");
        }
    }

    atOnce->setItems(17, std::vector<ListItem>{{"Once", 0}, {"Hourly", 1}, {"Daily", 2}});
    EXPECT_EQ(atOnce->itemText(17, 0), "Once") << "an unsorted list keeps the order given";
    EXPECT_EQ(atOnce->itemData(17, 2), 2);
}

TEST_F(QtDialogTest, ButtonsKeysAndChecks) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    dialog->show(ShowCommand::Normal);
    dialog->click(20);
    dialog->click(16);
    EXPECT_TRUE(dialog->isChecked(16));
    dialog->setChecked(14, true);
    dialog->click(15);
    EXPECT_FALSE(dialog->isChecked(14)) << "radio buttons of a run form one group";
    EXPECT_TRUE(dialog->isChecked(15));
    // A Qt exclusive group refuses to uncheck its checked button, but here the dialog must allow a
    // state with neither button on.
    dialog->setChecked(15, false);
    EXPECT_FALSE(dialog->isChecked(15));

    auto* widget = static_cast<QtDialogWindow&>(*dialog).widget();
    handler.commands.clear();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    // sendEvent delivers before it returns, so each command is recorded by the next line and the
    // order can be compared.
    QApplication::sendEvent(widget, &escape);
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QKeyEvent keypadEnter(QEvent::KeyPress, Qt::Key_Enter, Qt::KeypadModifier);
    QApplication::sendEvent(static_cast<QtDialogWindow&>(*dialog).control(12), &enter);
    QApplication::sendEvent(static_cast<QtDialogWindow&>(*dialog).control(12), &keypadEnter);
    // Of the three Enter presses only two give a command; this one goes to the want-return edit
    // and becomes its line break.
    QApplication::sendEvent(static_cast<QtDialogWindow&>(*dialog).control(13), &enter);
    widget->close();
    EXPECT_EQ(handler.commands,
              (std::vector<std::pair<int, int>>{
                  {IDCANCEL, kClicked}, {1, kClicked}, {1, kClicked}, {IDCANCEL, kClicked}}))
        << "Escape and Close give IDCANCEL; Enter in a plain multi-line edit presses the default button";
    EXPECT_TRUE(widget->isVisible()) << "the handler decides whether Close hides";
    auto* description = static_cast<QPlainTextEdit*>(static_cast<QtDialogWindow&>(*dialog).control(13));
    EXPECT_EQ(description->toPlainText(), "\n") << "a want-return edit takes Enter";

    dialog->enable(20, false);
    handler.commands.clear();
    dialog->click(20);
    EXPECT_TRUE(handler.commands.empty()) << "a disabled button cannot be pressed";
}

TEST_F(QtDialogTest, AnAltLetterOfNoControlTypesNothingWhereverTheFocusIs) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    dialog->show(ShowCommand::Normal);
    auto& window = static_cast<QtDialogWindow&>(*dialog);
    auto* combo = static_cast<QComboBox*>(window.control(10));
    struct Key {
        Qt::KeyboardModifiers modifiers;
        const char* text;
    };
    // Plain and shifted keys and AltGr's third level type; Alt and Alt+Shift do not.
    const Key keys[] = {
        {Qt::NoModifier, "k"},    {Qt::AltModifier, "x"},         {Qt::AltModifier | Qt::ShiftModifier, "Y"},
        {Qt::ShiftModifier, "B"}, {Qt::GroupSwitchModifier, "@"}, {Qt::AltModifier, "7"}};
    for (QObject* target :
         {static_cast<QObject*>(combo->lineEdit()), static_cast<QObject*>(window.control(11)),
          static_cast<QObject*>(window.control(13))}) {
        for (const Key& key : keys) {
            QKeyEvent press(QEvent::KeyPress, 0, key.modifiers, QString::fromLatin1(key.text));
            QApplication::sendEvent(target, &press);
        }
    }
    EXPECT_EQ(combo->currentText(), "kB@");
    EXPECT_EQ(dialog->text(11), "kB@");
    EXPECT_EQ(static_cast<QPlainTextEdit*>(window.control(13))->toPlainText(), "kB@");
}

TEST_F(QtDialogTest, FieldExchangePromptsAndFocusesTheFirstBadField) {
    // Dialogs come from the real Qt interface underneath, while message boxes are recorded instead
    // of shown.
    ScriptedUi scripted(&ui);
    auto dialog = scripted.createDialog(kTemplate, handler, 0);
    dialog->show(ShowCommand::Normal);
    std::string name = "abc";
    int number = 5;
    bool flag = true;
    {
        FieldExchange load(scripted, *dialog, Exchange::Load, "Caption");
        // Loading copies the variable into the control and also sets the limit of 4 on it, on
        // which the shortened text further down relies.
        EXPECT_TRUE(load.text(12, name, 4));
        EXPECT_TRUE(load.integer(11, number, 0, 59));
        EXPECT_TRUE(load.check(16, flag));
    }
    EXPECT_EQ(dialog->text(11), "5");
    EXPECT_TRUE(dialog->isChecked(16));

    // 60 is the first value above the range and gets the prompt that names the range. Text that is
    // no number, or none at all, gets the shorter one.
    struct Case {
        const char* text;
        const char* prompt;
    } cases[] = {
        {"60", "Please enter an integer between 0 and 59."},
        {"x", "Please enter an integer."},
        {"", "Please enter an integer."},
    };
    for (const Case& c : cases) {
        scripted.clearBoxes();
        dialog->setText(11, c.text);
        // The focus is moved away first, so finding it on 11 afterwards shows that the failed
        // field took it.
        dialog->setFocus(20);
        // Each round needs a new exchange, because one that has failed refuses every later field,
        // as the check of 16 shows.
        FieldExchange save(scripted, *dialog, Exchange::Save, "Caption");
        EXPECT_TRUE(save.text(12, name, 4));
        EXPECT_FALSE(save.integer(11, number, 0, 59));
        EXPECT_FALSE(save.check(16, flag)) << "nothing after the first failure";
        ASSERT_EQ(scripted.boxes().size(), 1u) << c.text;
        EXPECT_EQ(scripted.boxes()[0].text, c.prompt);
        EXPECT_EQ(scripted.boxes()[0].caption, "Caption");
        EXPECT_EQ(scripted.boxes()[0].icon(), BoxIcon::Exclamation);
        EXPECT_EQ(dialog->focusedControl(), 11);
        EXPECT_EQ(save.failedControl(), 11);
    }

    // The multi-line edit is limited while typing; text set from outside can still be too long.
    scripted.clearBoxes();
    dialog->setText(12, "abcdefgh");
    EXPECT_EQ(dialog->text(12), "abcd");
    // Zero lifts the limit, so the control can hold eight characters and the check has to come
    // from the exchange.
    dialog->setLimit(12, 0);
    dialog->setText(12, "abcdefgh");
    FieldExchange save(scripted, *dialog, Exchange::Save, "Caption");
    EXPECT_FALSE(save.text(12, name, 4));
    EXPECT_EQ(scripted.boxTexts(), (std::vector<std::string>{"Please enter no more than 4 characters."}));
    EXPECT_EQ(name, "abc") << "a failed field keeps its old value";
}

TEST_F(QtDialogTest, ModalRunsEndWithTheCodeAndNestedRunsCanBeScripted) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    handler.onCommandDo = [&](int id) {
        if (id == 20)
            handler.window->endDialog(42);
    };
    // runModal does not return until the dialog ends, so the click is queued beforehand and
    // delivered by the loop that the run turns.
    QTimer::singleShot(0, [&] { dialog->click(20); });
    EXPECT_EQ(ui.runModal(*dialog), 42);
    EXPECT_FALSE(dialog->isVisible());

    // Ended during init: the run returns at once.
    Recorder refusing;
    struct EndsAtInit : Recorder {
        // Init runs inside createDialog, so this comes before runModal is called. The end and its
        // code have to be kept until then, or the run would wait for an end that has already
        // happened.
        void onInitDialog(DialogWindow& w) override { w.endDialog(0); }
    } endsAtInit;
    auto ended = ui.createDialog(kTemplate, endsAtInit, 0);
    EXPECT_EQ(ui.runModal(*ended), 0);

    ScriptedUi scripted(&ui);
    Recorder nested;
    auto inner = scripted.createDialog(kTemplate, nested, dialog->hwnd());
    // Stands in for the user: it is called for the next modal run, may fill in controls, and what
    // it returns becomes the result of the run.
    scripted.answerModal([](DialogWindow& w) {
        w.setText(11, "7");
        return IDOK;
    });
    EXPECT_EQ(scripted.runModal(*inner), IDOK);
    EXPECT_EQ(inner->text(11), "7");
    EXPECT_EQ(scripted.modalCaptions(), (std::vector<std::string>{"Test Dialog"}));
    auto unanswered = scripted.createDialog(kTemplate, nested, 0);
    // The one scripted answer was used up by the run before, and a run without an answer counts as
    // cancelled rather than waiting.
    EXPECT_EQ(scripted.runModal(*unanswered), IDCANCEL);
}

TEST_F(QtDialogTest, MinimizeReportsSizeChangesAndScreenPlacement) {
    // Notes each size report, so the test can see that the first normal show gives none and that
    // minimizing and restoring give one each.
    struct SizeRecorder : Recorder {
        std::vector<bool> sizes;
        void onSize(bool minimized) override { sizes.push_back(minimized); }
    } sizer;
    auto dialog = ui.createDialog(kTemplate, sizer, 0);
    dialog->show(ShowCommand::Normal);
    dialog->show(ShowCommand::Minimized);
    EXPECT_TRUE(dialog->isMinimized());
    dialog->show(ShowCommand::Restore);
    EXPECT_FALSE(dialog->isMinimized());
    EXPECT_EQ(sizer.sizes, (std::vector<bool>{true, false}));

    auto* widget = static_cast<QtDialogWindow&>(*dialog).widget();
    QRect area = widget->screen()->availableGeometry();
    // Puts the whole window past the bottom right corner of the usable area.
    widget->move(area.right() + 50, area.bottom() + 50);
    dialog->keepOnScreen();
    EXPECT_TRUE(area.contains(widget->frameGeometry())) << "moved wholly onto the screen";
    // The window must be moved only; its size is still that of the 160 by 142 units in the
    // template.
    EXPECT_EQ(widget->size(), static_cast<QtDialogWindow&>(*dialog).toPixels(0, 0, 160, 142).size());
    dialog->centerOnScreen();
    // Halving odd widths rounds, so the centres may differ slightly.
    EXPECT_NEAR(widget->frameGeometry().center().x(), area.center().x(), 2);
}

TEST_F(QtDialogTest, SelectionsCountCharactersAndLeaveTheFocusAlone) {
    auto dialog = ui.createDialog(kTemplate, handler, 0);
    dialog->show(ShowCommand::Normal);
    auto& window = static_cast<QtDialogWindow&>(*dialog);
    // The literal is split because a hexadecimal escape takes in every hex digit after it, and the
    // e and f would become part of \x80.
    dialog->setText(12, "ab\ncd\xF0\x9F\x98\x80"
                        "ef");
    dialog->setText(11, "x\xC3\xA9yz");
    dialog->setFocus(11);
    // Offsets count whole characters. The text of 12 has eight: a, b, the line break, c, d, the
    // emoji, e and f. The emoji is one character but two UTF-16 units, which Qt counts, so 5 to 7
    // must become 5 to 8 for Qt. The end 9 lies beyond the text and selects up to its end. In 11
    // the é is one character though it takes two bytes.
    struct Case {
        int id;
        int start, end;
        const char* selected;
    } cases[] = {
        {12, 3, 5, "cd"},
        {12, 5, 7,
         "\xF0\x9F\x98\x80"
         "e"},
        {12, 0, 9,
         "ab\xE2\x80\xA9"
         "cd\xF0\x9F\x98\x80"
         "ef"}, // Qt marks the line break with U+2029
        {12, 4, 4, ""},
        {11, 1, 3, "\xC3\xA9y"},
    };
    for (const Case& c : cases) {
        dialog->setSelection(c.id, c.start, c.end);
        QString selected = c.id == 12
                               ? static_cast<QPlainTextEdit*>(window.control(12))->textCursor().selectedText()
                               : static_cast<QLineEdit*>(window.control(11))->selectedText();
        EXPECT_EQ(selected.toStdString(), c.selected) << c.id << " " << c.start << "-" << c.end;
        EXPECT_EQ(dialog->focusedControl(), 11) << "the focus stays where it was";
    }
    // Equal start and end select nothing but still move the caret there.
    dialog->setSelection(12, 4, 4);
    EXPECT_EQ(static_cast<QPlainTextEdit*>(window.control(12))->textCursor().position(), 4) << "caret placed";
}

TEST_F(QtDialogTest, ATopmostWindowThatTakesNoFocusAndPlacementInPixels) {
    static constexpr ControlTemplate controls[] = {
        {ControlKind::Button, IDCANCEL, "&End", 4, 3, 60, 14},
        {ControlKind::Button, 30, "", 70, 7, 6, 6, kHidden},
    };
    static constexpr DialogTemplate floating{
        501, "Floating", 80, 20, "MS Sans Serif", 8, kTopmost | kNoActivate, controls};
    auto owner = ui.createDialog(kTemplate, handler, 0);
    owner->show(ShowCommand::Normal);
    Recorder floatingHandler;
    auto dialog = ui.createDialog(floating, floatingHandler, owner->hwnd());
    auto* widget = static_cast<QtDialogWindow&>(*dialog).widget();
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_TRUE(widget->windowFlags() & Qt::WindowDoesNotAcceptFocus);
    // The flag keeps the window from accepting focus, while this attribute keeps showing it from
    // activating it.
    EXPECT_TRUE(widget->testAttribute(Qt::WA_ShowWithoutActivating));
    dialog->show(ShowCommand::NoActivate);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(static_cast<QtDialogWindow&>(*dialog).control(30)->isVisible())
        << "hidden controls stay hidden";
    EXPECT_EQ(static_cast<QtDialogWindow&>(*dialog).control(30)->focusPolicy(), Qt::NoFocus);
    // A hidden control still passes a click made by the program on to the handler, unlike a
    // disabled one.
    dialog->click(30);
    EXPECT_EQ(floatingHandler.commands, (std::vector<std::pair<int, int>>{{30, kClicked}}));

    // The position is that of the frame with its title bar, not of the area inside it.
    dialog->moveTo(40, 50);
    EXPECT_EQ(dialog->frame().x, 40);
    EXPECT_EQ(dialog->frame().y, 50);
    EXPECT_EQ(dialog->frame().width, widget->frameGeometry().width());
    Rect area = dialog->screenArea();
    EXPECT_GT(area.width, 0);
    // Only the top left 10 by 5 pixels remain in the area, so keepOnScreen has to pull the window
    // back until its edges meet those of the area.
    dialog->moveTo(area.right() - 10, area.bottom() - 5);
    dialog->keepOnScreen();
    EXPECT_EQ(dialog->frame().right(), area.right());
    EXPECT_EQ(dialog->frame().bottom(), area.bottom());

    owner->moveTo(100, 80);
    dialog->centerOverOwner();
    Rect ownerFrame = owner->frame();
    // Centres are compared within one pixel, because halving an odd width or height drops half a
    // pixel.
    EXPECT_NEAR(dialog->frame().x + dialog->frame().width / 2, ownerFrame.x + ownerFrame.width / 2, 1);
    EXPECT_NEAR(dialog->frame().y + dialog->frame().height / 2, ownerFrame.y + ownerFrame.height / 2, 1);
}

} // namespace tarv::test
