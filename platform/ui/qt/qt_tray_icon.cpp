/*
 * Shows the program in the system tray and turns the menu entries and clicks on the icon into the
 * two callbacks passed in. Both callbacks run through queued connections, so nothing happens until
 * the event loop gets to them.
 */
#include "platform/ui/qt/qt_tray_icon.h"

#include "platform/ui/qt/qt_text.h"

#include <QApplication>
#include <QMenu>
#include <QSystemTrayIcon>

namespace tarv::ui {

QtTrayIcon::QtTrayIcon(TrayActions actions)
    : m_actions(std::move(actions)), m_menu(std::make_unique<QMenu>()),
      m_icon(std::make_unique<QSystemTrayIcon>(QApplication::windowIcon())) {
    // Queued: the actions open boxes and windows, which must not run inside the menu's or the
    // tray's own event handling.
    QObject::connect(
        m_menu->addAction(QStringLiteral("&Restore")), &QAction::triggered, m_menu.get(),
        [this] { m_actions.restore(); }, Qt::QueuedConnection);
    QObject::connect(
        m_menu->addAction(QStringLiteral("E&xit")), &QAction::triggered, m_menu.get(),
        [this] { m_actions.exit(); }, Qt::QueuedConnection);
    // The icon does not take ownership of the menu. Members are destroyed in reverse order, so the
    // icon goes before the menu it points to.
    m_icon->setContextMenu(m_menu.get());
    QObject::connect(
        m_icon.get(), &QSystemTrayIcon::activated, m_icon.get(),
        [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                m_actions.restore();
        },
        Qt::QueuedConnection);
    m_icon->show();
}

QtTrayIcon::~QtTrayIcon() {
    m_icon->hide();
}

void QtTrayIcon::setToolTip(const std::string& text) {
    m_icon->setToolTip(toQt(text));
}

} // namespace tarv::ui
