/*
 * Builds real Qt menu bars and reads them back through the Menu interface that QtUi::windowMenu
 * returns. A window is registered under a number, looked up by that number, and its popups are
 * then walked by position. The tests compare kinds, texts, ids and state flags with the Qt
 * actions, and cover menus that are missing, empty or already deleted.
 */
#include "platform/ui/qt/qt_ui.h"
#include "platform/ui/window_menu.h"
#include "tests/platform/ui/qt_test_app.h"

#include <QAction>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>

#include <gtest/gtest.h>

namespace tarv::test {

using namespace tarv::ui;
namespace {

// One menu position copied out, so that a test can check it by index.
struct Item {
    MenuItemKind kind;
    std::string text;
    std::uint16_t id;
    unsigned state;
};

std::vector<Item> itemsOf(const Menu& menu) {
    std::vector<Item> items;
    for (int i = 0; i < menu.itemCount(); ++i)
        items.push_back({menu.kind(i), menu.itemText(i), menu.itemId(i), menu.itemState(i)});
    return items;
}

TEST(QtWindowMenu, AQtMenuBarReadsAsTheUserSeesIt) {
    offscreenApp();
    QMainWindow window;
    QMenu* file = window.menuBar()->addMenu("&File");
    // The action's data carries the command id that itemId reads back.
    file->addAction("&Open")->setData(0xE101u);
    QMenu* edit = window.menuBar()->addMenu("&Edit");
    QAction* paste = edit->addAction("&Paste");
    // The shortcut is no part of the action's text; the reader joins it on after a tab, giving
    // "&Paste\tCtrl+V".
    paste->setShortcut(QKeySequence("Ctrl+V"));
    paste->setData(0xE125u);
    edit->addSeparator();
    QAction* hidden = edit->addAction("Hidden");
    hidden->setVisible(false);
    QAction* wrap = edit->addAction("&Wrap");
    // Must come before setChecked, which Qt ignores on an action that is not checkable.
    wrap->setCheckable(true);
    wrap->setChecked(true);
    wrap->setEnabled(false);
    wrap->setData(7u);

    // The window is registered with one ui and asked for through another, as a library's ui
    // asks for a window of its program's.
    QtUi shown;
    QtUi asking;
    shown.registerWidget(42, &window);
    // Finds the window although another QtUi registered it, so registrations cannot belong to a
    // single instance.
    std::unique_ptr<Menu> bar = asking.windowMenu(42);
    ASSERT_TRUE(bar);
    ASSERT_EQ(bar->itemCount(), 2);
    EXPECT_EQ(bar->kind(1), MenuItemKind::Popup);
    EXPECT_EQ(bar->itemText(1), "&Edit");
    // A popup opens a menu and sends no command, so its id reads 0.
    EXPECT_EQ(bar->itemId(1), 0);
    std::unique_ptr<Menu> popup = bar->subMenu(1);
    ASSERT_TRUE(popup);
    auto items = itemsOf(*popup);
    // Four actions were added. With the hidden one skipped, Wrap moves up to index 2.
    ASSERT_EQ(items.size(), 3u) << "the hidden action is not on the menu";
    EXPECT_EQ(items[0].kind, MenuItemKind::Command);
    EXPECT_EQ(items[0].text, "&Paste\tCtrl+V");
    EXPECT_EQ(items[0].id, 0xE125);
    EXPECT_EQ(items[0].state, 0u);
    EXPECT_EQ(items[1].kind, MenuItemKind::Separator);
    EXPECT_EQ(items[2].state, MF_GRAYED | MF_DISABLED | MF_CHECKED);
    // Paste is a command, so there is no popup under it.
    EXPECT_FALSE(popup->subMenu(0));

    // popup still exists here and must notice that the QMenu behind it has gone.
    delete edit;
    EXPECT_EQ(popup->itemCount(), 0) << "a view of a menu that is gone reads empty";
    EXPECT_FALSE(asking.windowMenu(43)) << "no such window";
}

TEST(QtWindowMenu, AWindowWithoutAMenuBarHasNoMenu) {
    offscreenApp();
    QMainWindow plain;
    QtUi ui;
    ui.registerWidget(44, &plain);
    EXPECT_FALSE(ui.windowMenu(44));
    // Asks menuWidget() because menuBar() would create a bar and spoil the check.
    EXPECT_FALSE(plain.menuWidget()) << "asking made no menu bar";
    // Called for its side effect: it makes a bar with no entries.
    plain.menuBar();
    EXPECT_FALSE(ui.windowMenu(44)) << "an empty bar is no menu";
}

} // namespace
} // namespace tarv::test
