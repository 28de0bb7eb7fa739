/*
 * Reads Qt menus through the Menu interface and finds the widgets that carry window handles. A
 * QtMenu holds no copy of the items: each call lists the widget's visible actions afresh and picks
 * one by position, so an answer reflects the menu as it is at that moment. The two lookup
 * functions walk the application's top-level widgets and compare either the handle property or the
 * native window id.
 */
#include "platform/ui/qt/qt_menu.h"

#include <QAction>
#include <QApplication>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace tarv::ui {

namespace {

// menu is a QMenuBar or a QMenu: both list their items as actions.
class QtMenu final : public Menu {
  public:
    explicit QtMenu(QWidget* menu) : m_menu(menu) {}

    int itemCount() const override { return static_cast<int>(actions().size()); }
    // A position out of range counts as a separator, which makes itemId answer 0 for it as well.
    MenuItemKind kind(int position) const override {
        QAction* item = action(position);
        if (!item || item->isSeparator())
            return MenuItemKind::Separator;
        return item->menu() ? MenuItemKind::Popup : MenuItemKind::Command;
    }
    std::uint16_t itemId(int position) const override {
        QAction* item = action(position);
        if (!item || kind(position) != MenuItemKind::Command)
            return 0;
        // Only the low 16 bits are kept, and an action without a number in its data gives 0.
        return static_cast<std::uint16_t>(item->data().toUInt());
    }
    std::string itemText(int position) const override {
        QAction* item = action(position);
        if (!item)
            return {};
        QString text = item->text();
        // The shortcut follows a tab, as in "&Save\tCtrl+S".
        if (!item->shortcut().isEmpty())
            text += '\t' + item->shortcut().toString(QKeySequence::PortableText);
        return text.toStdString();
    }
    // The flags combine: a checked item that is disabled gives MF_GRAYED, MF_DISABLED and
    // MF_CHECKED together, an enabled unchecked one 0.
    unsigned itemState(int position) const override {
        QAction* item = action(position);
        if (!item)
            return 0;
        unsigned state = item->isEnabled() ? 0 : MF_GRAYED | MF_DISABLED;
        if (item->isChecked())
            state |= MF_CHECKED;
        return state;
    }
    std::unique_ptr<Menu> subMenu(int position) const override {
        QAction* item = action(position);
        if (!item || !item->menu())
            return nullptr;
        // The caller owns the new wrapper, while the QMenu itself stays with Qt.
        return std::make_unique<QtMenu>(item->menu());
    }

  private:
    // Positions count visible actions only: with Open, a hidden Save and Close, position 1 is
    // Close. Showing or hiding an action therefore shifts the positions after it.
    QList<QAction*> actions() const {
        QList<QAction*> shown;
        if (!m_menu)
            return shown;
        for (QAction* item : m_menu->actions()) {
            if (item->isVisible())
                shown.append(item);
        }
        return shown;
    }
    QAction* action(int position) const {
        const QList<QAction*> shown = actions();
        return position >= 0 && position < shown.size() ? shown[position] : nullptr;
    }

    // Becomes null when the widget is deleted, after which the menu reads as empty.
    QPointer<QWidget> m_menu;
};

} // namespace

QWidget* qtWidgetOfWindow(Hwnd window) {
    // Handle 0 must be refused, because a widget without the property also reads as 0 and would
    // match.
    if (!window || !QApplication::instance())
        return nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (widget->property(kWindowHandleProperty).toUInt() == window)
            return widget;
    }
    return nullptr;
}

Hwnd qtWindowOfDesktop(std::uint64_t desktopWindow) {
    // A widget with no native window has the id 0, so a search for 0 would hit the first of those.
    if (!desktopWindow || !QApplication::instance())
        return 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // internalWinId, not winId: asking must not make a native window for a widget never shown.
        if (static_cast<std::uint64_t>(widget->internalWinId()) == desktopWindow)
            return static_cast<Hwnd>(widget->property(kWindowHandleProperty).toUInt());
    }
    return 0;
}

std::unique_ptr<Menu> qtWindowMenu(QWidget* window) {
    if (!window)
        return nullptr;
    QMenuBar* bar = nullptr;
    // menuBar() would make one; menuWidget() only tells.
    if (auto* main = qobject_cast<QMainWindow*>(window))
        bar = qobject_cast<QMenuBar*>(main->menuWidget());
    else
        bar = window->findChild<QMenuBar*>();
    // For a main window, a menu widget that is not a QMenuBar ends here as null too.
    if (!bar || bar->actions().isEmpty())
        return nullptr;
    return std::make_unique<QtMenu>(bar);
}

} // namespace tarv::ui
