/*
 * Carries out the ui port's requests with Qt widgets: message boxes, modal dialogs, the file
 * chooser, help, clipboard, menus and the tray. Callers name windows by handle; a table filled
 * through registerWidget turns a handle into the widget that owns a box or dialog. Boxes and the
 * file chooser are built anew for each call and block in their own event loop until the user
 * answers, while the help window is made once and kept. When boxes go to standard error,
 * messageBox hands them to StderrUi and builds no widget.
 */
#include "platform/ui/qt/qt_ui.h"

#include "platform/ui/dialog.h"
#include "platform/ui/file_filter.h"
#include "platform/ui/help_browser.h"
#include "platform/ui/qt/qt_dialog.h"
#include "platform/ui/qt/qt_help_window.h"
#include "platform/ui/qt/qt_menu.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/qt_tray_icon.h"

#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QSortFilterProxyModel>
#include <QStringList>
#include <QTimer>
#include <QTreeView>
#include <QUrl>

namespace tarv::ui {

namespace {

// A box that cannot be escaped or closed when it has no button for that (Yes/No,
// Abort/Retry/Ignore): the caller must get one of the answers it offered.
class Box final : public QMessageBox {
  public:
    explicit Box(QWidget* parent, bool escapable) : QMessageBox(parent), m_escapable(escapable) {}

  protected:
    // Swallows Escape before QMessageBox sees it. Qt takes a lone button with the reject role,
    // such as Abort, for the escape button, so without this the key would answer Abort.
    void keyPressEvent(QKeyEvent* event) override {
        if (!m_escapable && event->key() == Qt::Key_Escape)
            return;
        QMessageBox::keyPressEvent(event);
    }
    // Covers closing by other ways than the hidden close button, such as a window manager's
    // shortcut.
    void closeEvent(QCloseEvent* event) override {
        if (!m_escapable) {
            event->ignore();
            return;
        }
        QMessageBox::closeEvent(event);
    }

  private:
    bool m_escapable;
};

struct ButtonLabel {
    int id;
    const char* label;
    QMessageBox::ButtonRole role;
};

// The table only gives each id its text and role; box.buttonIds() decides which buttons a box
// gets, and Qt arranges them by role.
constexpr ButtonLabel kButtonLabels[] = {
    {IDOK, "OK", QMessageBox::AcceptRole},
    {IDCANCEL, "Cancel", QMessageBox::RejectRole},
    {IDABORT, "&Abort", QMessageBox::RejectRole},
    {IDRETRY, "&Retry", QMessageBox::AcceptRole},
    {IDIGNORE, "&Ignore", QMessageBox::AcceptRole},
    {IDYES, "&Yes", QMessageBox::YesRole},
    {IDNO, "&No", QMessageBox::NoRole},
};

QMessageBox::Icon toQtIcon(BoxIcon icon) {
    switch (icon) {
    case BoxIcon::Stop:
        return QMessageBox::Critical;
    case BoxIcon::Question:
        return QMessageBox::Question;
    case BoxIcon::Exclamation:
        return QMessageBox::Warning;
    case BoxIcon::Information:
        return QMessageBox::Information;
    case BoxIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// Between the dialog and its file system model: with the switch on, only folders and the files
// the user may run pass. Qt's own permission filters cannot say "executable, whatever else".
class ExecutableFilesProxy final : public QSortFilterProxyModel {
  public:
    using QSortFilterProxyModel::QSortFilterProxyModel;

    // An unchanged switch returns early, so the rows are not filtered again for nothing.
    void setOnlyExecutables(bool on) {
        if (on == m_on)
            return;
        m_on = on;
        invalidateFilter();
    }

  protected:
    // Row and parent are those of the source model, so the file model can be asked directly. With
    // any other source model each row passes.
    bool filterAcceptsRow(int row, const QModelIndex& parent) const override {
        if (!m_on)
            return true;
        auto* files = qobject_cast<QFileSystemModel*>(sourceModel());
        if (!files)
            return true;
        QModelIndex index = files->index(row, 0, parent);
        return files->isDir(index) || files->fileInfo(index).isExecutable();
    }

  private:
    bool m_on = false;
};

} // namespace

bool windowsAreShown() {
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

QtUi::QtUi(BoxesGo boxes) : m_boxes(boxes) {}

// Override cursors form a stack shared by the whole application; one still pushed by this object
// would outlive it.
QtUi::~QtUi() {
    if (m_busy)
        QApplication::restoreOverrideCursor();
}

QWidget* QtUi::widgetFor(Hwnd hwnd) const {
    auto found = m_widgets.find(hwnd);
    return found == m_widgets.end() ? nullptr : found->second;
}

// The table keeps a plain pointer and owns nothing, so the handle must be unregistered before its
// widget is destroyed. Registering a handle again replaces the earlier widget. The property serves
// lookups from outside this table.
void QtUi::registerWidget(Hwnd hwnd, QWidget* widget) {
    m_widgets[hwnd] = widget;
    widget->setProperty(kWindowHandleProperty, static_cast<unsigned>(hwnd));
}

void QtUi::unregisterWidget(Hwnd hwnd) {
    m_widgets.erase(hwnd);
}

int QtUi::messageBox(const MessageBox& box) {
    if (m_boxes == BoxesGo::ToStandardError)
        return StderrUi().messageBox(box);
    // An id of 0 means the box has no button that Escape or closing could stand for.
    int escapeId = box.escapeId();
    Box dialog(widgetFor(box.owner), escapeId != 0);
    dialog.setWindowTitle(toQt(box.caption));
    // Plain text keeps Qt from reading angle brackets in a message as markup.
    dialog.setTextFormat(Qt::PlainText);
    dialog.setText(toQt(box.text));
    dialog.setIcon(toQtIcon(box.icon()));
    if (escapeId == 0)
        dialog.setWindowFlag(Qt::WindowCloseButtonHint, false);
    if (box.modality() == BoxModality::System)
        dialog.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Every box blocks the whole application; system modality only adds staying on top.
    dialog.setWindowModality(Qt::ApplicationModal);

    // Qt reports the pressed button as a pointer, and this leads back to the id the caller knows.
    std::map<QAbstractButton*, int> ids;
    for (int id : box.buttonIds()) {
        for (const ButtonLabel& label : kButtonLabels) {
            if (label.id != id)
                continue;
            QPushButton* button = dialog.addButton(QString::fromLatin1(label.label), label.role);
            ids[button] = id;
            if (id == box.defaultId())
                dialog.setDefaultButton(button);
            if (id == escapeId)
                dialog.setEscapeButton(button);
        }
    }
    // Wide enough that the window manager need not cut the caption short.
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout())) {
        // A fifth more than the caption's width in the dialog's font, plus 140 pixels for the rest
        // of the title bar: a caption of 300 pixels asks for 500. The empty spacer sits in a new
        // last row across all columns, so it widens the box without moving its contents.
        int captionWidth = QFontMetrics(dialog.font()).horizontalAdvance(dialog.windowTitle()) * 6 / 5 + 140;
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    dialog.exec();
    auto chosen = ids.find(dialog.clickedButton());
    if (chosen != ids.end())
        return chosen->second;
    // Reached when no button from the table was clicked: the box then counts as escaped or, if it
    // cannot be, as answered with its default.
    return escapeId != 0 ? escapeId : box.defaultId();
}

std::unique_ptr<DialogWindow> QtUi::createDialog(const DialogTemplate& dialogTemplate, DialogHandler& handler,
                                                 Hwnd owner) {
    return std::make_unique<QtDialogWindow>(*this, dialogTemplate, handler, owner);
}

// Only this backend's own dialogs can be run here. Any other gives its end code if it has already
// ended, and counts as cancelled otherwise.
int QtUi::runModal(DialogWindow& dialog) {
    if (auto* window = dynamic_cast<QtDialogWindow*>(&dialog))
        return window->exec();
    return dialog.isEnded() ? dialog.endCode() : IDCANCEL;
}

std::optional<std::string> QtUi::openFileName(const OpenFileRequest& request) {
    QFileDialog dialog(widgetFor(request.owner), toQt(request.title), toQt(request.initialDirectory));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setOption(QFileDialog::ReadOnly, false);
    QStringList filters;
    QStringList executableFilters;
    for (const FileFilter& filter : parseFileFilter(request.filter)) {
        // Qt separates patterns by spaces: "Programs" with "*.exe;*.com" becomes "Programs (*.exe
        // *.com)". A name that already ends in "(*.exe;*.com)" does not match the changed pattern
        // and still gets the second parentheses, which are the ones Qt reads.
        QString pattern = toQt(filter.pattern).replace(';', ' ');
        QString name = toQt(filter.name);
        // Qt reads the patterns from the name's last parentheses; a name that already shows
        // its pattern needs no second copy.
        if (!name.endsWith(QStringLiteral("(") + pattern + QStringLiteral(")")))
            name = QStringLiteral("%1 (%2)").arg(name, pattern);
        filters << name;
        if (filter.executableOnly)
            executableFilters << name;
    }
    if (!filters.isEmpty())
        dialog.setNameFilters(filters);
    // Names cannot tell a program on Linux, its execute permission does; folders stay to browse.
    auto* executables = new ExecutableFilesProxy(&dialog);
    dialog.setProxyModel(executables);
    // Filters are told apart by their full text, since that is what the signal carries. The list
    // is copied into the lambda.
    auto applyFilter = [executables, executableFilters](const QString& selected) {
        executables->setOnlyExecutables(executableFilters.contains(selected));
    };
    QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog, applyFilter);
    // The signal comes only when the user picks a filter, so the one selected at the start is
    // applied by hand.
    if (!filters.isEmpty())
        applyFilter(filters.front());
    // The detail view's size, type and date columns are as wide as what they show; the name
    // takes the rest. Qt's first widths cut "724 bytes" and the dates short.
    if (auto* details = dialog.findChild<QTreeView*>(QStringLiteral("treeView"))) {
        QHeaderView* header = details->header();
        header->setStretchLastSection(false);
        header->setSectionResizeMode(QHeaderView::ResizeToContents);
        // Must follow the call above, which sets the mode of all columns at once. The minimum
        // below is twelve average characters, so 96 pixels where one takes 8.
        header->setSectionResizeMode(0, QHeaderView::Stretch);
        header->setMinimumSectionSize(QFontMetrics(details->font()).averageCharWidth() * 12);
    }
    if (request.offsetY != 0) {
        // The timer fires once exec() runs its event loop, when the dialog has been shown and has
        // a position to shift from. With the dialog as context the call is dropped if it is
        // destroyed first.
        QTimer::singleShot(0, &dialog, [&dialog, offset = request.offsetY] {
            dialog.move(dialog.x(), dialog.y() + offset);
        });
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(QFileInfo(dialog.selectedFiles().front()).absoluteFilePath())
        .toStdString();
}

// helpFile is used as a folder: "/help" and "keys.html" give "/help/keys.html", and an empty page
// gives index.html. False means that the page does not exist; true means only that showing it was
// started.
bool QtUi::showHelp(const std::string& helpFile, const std::string& page) {
    QString file =
        toQt(helpFile) + QLatin1Char('/') + (page.empty() ? QStringLiteral("index.html") : toQt(page));
    if (!QFileInfo::exists(file))
        return false;
    std::string url = QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString().toStdString();
    // Qt's own opener only writes to stderr when the desktop has no launcher; the user must see
    // the page one way or another.
    openInBrowser(browserCommands(url, systemHelpEnvironment()), [this, file] {
        // May run after showHelp has returned, hence the copy of the path. Later calls reuse the
        // window.
        if (!m_helpWindow)
            m_helpWindow = std::make_unique<QtHelpWindow>();
        m_helpWindow->showPage(file);
    });
    return true;
}

std::string QtUi::clipboardText() {
    return QGuiApplication::clipboard()->text().toStdString();
}

void QtUi::setClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(toQt(text));
}

void QtUi::beep() {
    QApplication::beep();
}

// Takes part in the cursor stack with at most one entry: repeated calls with the same value do
// nothing, so each push is matched by one restore. Calls do not nest; the first false ends the
// busy state.
void QtUi::setBusyCursor(bool busy) {
    if (busy == m_busy)
        return;
    m_busy = busy;
    if (busy)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void QtUi::processEvents() {
    QCoreApplication::processEvents();
}

// A window not registered here may belong to another ui of the process, so the search goes on
// among all top-level widgets by their handle property.
std::unique_ptr<Menu> QtUi::windowMenu(Hwnd window) {
    QWidget* widget = widgetFor(window);
    return qtWindowMenu(widget ? widget : qtWidgetOfWindow(window));
}

Hwnd QtUi::windowOfDesktop(std::uint64_t desktopWindow) {
    return qtWindowOfDesktop(desktopWindow);
}

std::unique_ptr<TrayIcon> QtUi::createTrayIcon(TrayActions actions) {
    // Without a windowing system (the program running unseen) there is no desktop to show it.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return nullptr;
    return std::make_unique<QtTrayIcon>(std::move(actions));
}

} // namespace tarv::ui
