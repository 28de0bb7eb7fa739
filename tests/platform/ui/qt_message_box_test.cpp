/*
 * Opens QtUi's modal message boxes and file dialog offscreen and checks what the user would see
 * and what the caller gets back. The calls block, so each test first queues a zero-delay callback,
 * which the modal loop runs once the widget is up. That callback inspects the active modal widget
 * and then clicks or rejects it, which lets the blocked call return its answer.
 */
#include "platform/ui/qt/qt_ui.h"
#include "tests/platform/ui/qt_test_app.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace tarv::ui;

namespace tarv::test {

namespace {

// Offscreen Qt for the whole program.
QApplication& app() {
    return offscreenApp();
}
// Looks at the box once it is up, then lets look() answer it.
void whenBoxShows(std::function<void(QMessageBox&)> look) {
    // Call this before messageBox, which does not return until the box is answered. look is copied
    // into the callback because the parameter is gone by the time it runs. It serves one box, so a
    // second box needs a second call.
    QTimer::singleShot(0, [look] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        look(*box);
    });
}

} // namespace

TEST(QtMessageBox, ShowsTheButtonsCaptionIconAndDefault) {
    app();
    QtUi ui;
    whenBoxShows([](QMessageBox& box) {
        EXPECT_EQ(box.windowTitle(), "Tarvex Plus For Windows 1.05");
        EXPECT_EQ(box.text(), "Are you sure you want to exit?\nEvents will not run.");
        EXPECT_EQ(box.icon(), QMessageBox::Question);
        QStringList labels;
        for (QAbstractButton* button : box.buttons())
            labels << button->text();
        // The order of buttons() is not part of the check. Sorting puts the labels that start with
        // & ahead of Cancel.
        labels.sort();
        EXPECT_EQ(labels, (QStringList{"&No", "&Yes", "Cancel"}));
        ASSERT_NE(box.defaultButton(), nullptr);
        // MB_DEFBUTTON2 picks the second of Yes, No and Cancel.
        EXPECT_EQ(box.defaultButton()->text(), "&No");
        // Answers the box through its default button, which must come back to the caller as IDNO.
        box.defaultButton()->click();
    });
    EXPECT_EQ(messageBox(ui, 0, "Are you sure you want to exit?\nEvents will not run.",
                         "Tarvex Plus For Windows 1.05", MB_YESNOCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2),
              IDNO);
}

TEST(QtMessageBox, DefaultCaptionStopIconAndEscape) {
    app();
    QtUi ui;
    whenBoxShows([](QMessageBox& box) {
        // The caller passes a null caption, which is shown as Error.
        EXPECT_EQ(box.windowTitle(), "Error");
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        EXPECT_EQ(box.buttons().size(), 1);
        // By default Qt guesses the format from the text and would draw <b>x</b> in bold.
        EXPECT_EQ(box.textFormat(), Qt::PlainText) << "text is shown as typed, never as markup";
        // Rejecting is what Escape does. With OK as the sole button the answer is still IDOK.
        box.reject();
    });
    EXPECT_EQ(messageBox(ui, 0, "Cannot load <b>x</b>", nullptr, MB_OK | MB_ICONSTOP), IDOK);

    // With a Cancel button present, the same rejection answers IDCANCEL.
    whenBoxShows([](QMessageBox& box) { box.reject(); });
    EXPECT_EQ(messageBox(ui, 0, "Retry?", "T", MB_RETRYCANCEL), IDCANCEL);
}

TEST(QtFileDialog, TitleAndFiltersFromTheFilterText) {
    app();
    QtUi ui;
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Select a File");
        // The first name already carries its pattern and is kept. Scripts has none, so *.sh;*.py
        // is added in Qt's form, with a space for the semicolon.
        EXPECT_EQ(dialog->nameFilters(), (QStringList{"Executable (*.exe)", "Scripts (*.sh *.py)"}));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        // A rejected dialog gives the caller nullopt.
        dialog->reject();
    });
    OpenFileRequest request;
    request.title = "Select a File";
    request.filter = "Executable (*.exe) | *.exe | Scripts | *.sh;*.py ||";
    EXPECT_EQ(ui.openFileName(request), std::nullopt);
    EXPECT_FALSE(ui.showHelp("/nonexistent/help", "")) << "no page, nothing opened";
}

} // namespace tarv::test
