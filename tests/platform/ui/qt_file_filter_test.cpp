// The file-open dialog's filters on a real directory: what a user sees under each filter.
#include "platform/ui/qt/qt_ui.h"
#include "tests/platform/ui/qt_test_app.h"
#include "tests/support/scratch_directory.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QTimer>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

namespace tarv::test {

using namespace tarv::ui;
namespace {

// Reads the rows the view really shows, after the dialog's filtering. The child is found by the
// object name Qt's own dialog gives it; without that view the result is empty. A set makes the
// sort order irrelevant.
std::set<std::string> shownNames(QFileDialog& dialog) {
    std::set<std::string> names;
    auto* view = dialog.findChild<QAbstractItemView*>(QStringLiteral("listView"));
    if (!view || !view->model())
        return names;
    // The root index is the directory on display, so the rows under it are its entries.
    QModelIndex root = view->rootIndex();
    for (int row = 0; row < view->model()->rowCount(root); ++row)
        names.insert(view->model()->index(row, 0, root).data().toString().toStdString());
    return names;
}

// The dialog lists a directory in the background; wait for the listing itself.
bool waitUntilShown(QFileDialog& dialog, const std::set<std::string>& expected) {
    // Compares before each turn of the loop, so a listing that is already right returns at once.
    // After ten seconds the names last shown go into the failure text, which a bare false would
    // not tell.
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 10000) {
        if (shownNames(dialog) == expected)
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    std::string shown;
    for (const std::string& name : shownNames(dialog))
        shown += " " + name;
    ADD_FAILURE() << "shown:" << shown;
    return false;
}

// The asserts leave this helper only; the caller carries on, and its next wait then reports the
// wrong listing.
void chooseFilter(QFileDialog& dialog, const QString& name) {
    auto* combo = dialog.findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
    ASSERT_NE(combo, nullptr);
    int index = combo->findText(name);
    // findText gives -1 when no entry has exactly this text.
    ASSERT_GE(index, 0);
    // Setting the index from code does not emit activated, which Qt keeps for a user's choice, so
    // both signals are emitted by hand below.
    combo->setCurrentIndex(index);
    // What a click on the item sends.
    emit combo->activated(index);
    emit combo->textActivated(name);
}

TEST(QtFileFilter, ProgramsAndScriptsAreTheFilesThatMayRunAndAllFilesIsEverything) {
    offscreenApp();
    test::ScratchDirectory scratch;
    using std::filesystem::perms;
    // The four files get the same contents, so just the name and the mode can tell them apart.
    for (auto [name, mode] : {std::pair{"run.sh", perms::owner_all}, std::pair{"prog", perms::owner_all},
                              std::pair{"notes.txt", perms::owner_read | perms::owner_write},
                              std::pair{"setup.exe", perms::owner_read | perms::owner_write}}) {
        test::writeBytes(scratch.file(name), {'#', '!', '\n'});
        // Replaces the mode given at creation, so the result does not depend on the umask.
        std::filesystem::permissions(scratch.file(name), mode);
    }
    std::filesystem::create_directory(scratch.file("sub"));

    QtUi ui;
    // Set as the last step before the dialog is closed, to prove that the callback ran to its end.
    bool checked = false;
    // Queued before openFileName blocks, and run by the dialog's own modal loop.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        // The marker [executable] is shown as (*), while a name that already ends in its pattern
        // gets no second one.
        EXPECT_EQ(dialog->nameFilters(),
                  (QStringList{"Programs and scripts (*)", "Executable (*.exe)", "All files (*)"}));
        // The pattern * matches all four files, but the two without execute permission are left
        // out. The directory stays, so the user can still go into it.
        EXPECT_TRUE(waitUntilShown(*dialog, {"prog", "run.sh", "sub"})) << "shown first: the programs";
        chooseFilter(*dialog, QStringLiteral("Executable (*.exe)"));
        // Here the name decides: setup.exe is listed though its mode has no execute bit.
        EXPECT_TRUE(waitUntilShown(*dialog, {"setup.exe", "sub"}));
        chooseFilter(*dialog, QStringLiteral("All files (*)"));
        EXPECT_TRUE(waitUntilShown(*dialog, {"notes.txt", "prog", "run.sh", "setup.exe", "sub"}));
        chooseFilter(*dialog, QStringLiteral("Programs and scripts (*)"));
        EXPECT_TRUE(waitUntilShown(*dialog, {"prog", "run.sh", "sub"})) << "and back again";
        checked = true;
        // Ends the modal loop, so openFileName returns with no file chosen.
        dialog->reject();
    });
    OpenFileRequest request;
    request.title = "Select a File";
    request.filter = "Programs and scripts | [executable] | Executable (*.exe) | *.exe | All files | * ||";
    request.initialDirectory = scratch.path();
    EXPECT_EQ(ui.openFileName(request), std::nullopt);
    EXPECT_TRUE(checked);
}

} // namespace
} // namespace tarv::test
