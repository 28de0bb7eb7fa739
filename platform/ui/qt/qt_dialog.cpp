/*
 * Turns a DialogTemplate into a Qt dialog and carries values, list items, focus and events between
 * its controls and a DialogHandler. The window's constructor builds the controls, registers the
 * window and only then calls the handler, which can therefore use the controls by number at once.
 * Later events arrive as Qt signals or through the overrides of QtDialogWidget and reach the
 * handler through small methods that fall silent once m_destroying is set. Two maps filled while
 * building, number to widget and widget to style, serve the later lookups; an unknown number reads
 * as empty and ignores writes. exec runs a nested event loop that endDialog quits.
 */
#include "platform/ui/qt/qt_dialog.h"

#include "platform/ui/field_exchange.h"
#include "platform/ui/qt/qt_custom_control.h"
#include "platform/ui/qt/qt_map_watch.h"
#include "platform/ui/qt/qt_owner_draw.h"
#include "platform/ui/qt/qt_text.h"
#include "platform/ui/qt/qt_ui.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMoveEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStandardItemModel>

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace tarv::ui {

namespace {

bool isStatic(ControlKind kind) {
    return kind == ControlKind::Label || kind == ControlKind::CenteredText || kind == ControlKind::RightText;
}

// Sorted lists keep their items in case-blind order, so "backup" and "Backup" sit together; an
// item goes after those that compare equal, so equal titles keep the order they came in.
bool sortsBefore(const QString& left, const QString& right) {
    return QString::compare(left, right, Qt::CaseInsensitive) < 0;
}

// Binary search over a list's texts: the first item for which before(text, item) holds.
template <typename TextAt, typename Before>
int firstAfter(int count, const QString& text, TextAt textAt, Before before) {
    // The items must already be in order, so that before is false for a leading run and true for
    // the rest; if it is true for none, the result is count. For "b" in "a", "b", "b", "c" with
    // sortsBefore: middle 2 gives false, so low becomes 3; middle 3 gives true, so high becomes 3,
    // and the answer is 3, behind both equal items.
    int low = 0;
    int high = count;
    while (low < high) {
        int middle = low + (high - low) / 2;
        if (before(text, textAt(middle)))
            high = middle;
        else
            low = middle + 1;
    }
    return low;
}

// Right only while the box is in sortsBefore order, so every insertion into a sorted list has to
// follow that same order.
int sortedPosition(const QComboBox& combo, const QString& text) {
    return firstAfter(
        combo.count(), text, [&](int i) { return combo.itemText(i); }, sortsBefore);
}

int sortedPosition(const QListWidget& list, const QString& text) {
    return firstAfter(
        list.count(), text, [&](int i) { return list.item(i)->text(); }, sortsBefore);
}

// The first item that does not sort before text.
template <typename TextAt> int firstNotBefore(int count, const QString& text, TextAt textAt) {
    // Swapping and negating the comparison finds the front of a run of equal items instead of its
    // end: "b" in "a", "b", "b", "c" gives 1, where sortedPosition would give 3.
    return firstAfter(count, text, textAt,
                      [](const QString& wanted, const QString& item) { return !sortsBefore(item, wanted); });
}

// Differs from Qt::UserRole, the default role of QComboBox's item data, so each read and write has
// to name it. The owner-draw delegate is given the same role.
constexpr int kDataRole = Qt::UserRole + 1;

// Qt counts UTF-16 units; the port counts characters.
int utf16Position(const QString& text, int characters) {
    // A surrogate pair is one character but two units: in a text of "a", U+1F600 and "b", 2
    // characters end at position 3. A count beyond the text stops at its end, and a negative one
    // gives 0.
    int position = 0;
    for (int counted = 0; counted < characters && position < text.size(); ++counted)
        position += text.at(position).isHighSurrogate() && position + 1 < text.size() ? 2 : 1;
    return position;
}

std::optional<NavigationKey> navigationKeyOf(int key) {
    switch (key) {
    case Qt::Key_Left:
        return NavigationKey::Left;
    case Qt::Key_Right:
        return NavigationKey::Right;
    case Qt::Key_Up:
        return NavigationKey::Up;
    case Qt::Key_Down:
        return NavigationKey::Down;
    case Qt::Key_Home:
        return NavigationKey::Home;
    case Qt::Key_End:
        return NavigationKey::End;
    case Qt::Key_PageUp:
        return NavigationKey::PageUp;
    case Qt::Key_PageDown:
        return NavigationKey::PageDown;
    default:
        return std::nullopt;
    }
}

Rect toRect(const QRect& rect) {
    return Rect{rect.x(), rect.y(), rect.width(), rect.height()};
}

} // namespace

QtDialogWidget::QtDialogWidget(QtDialogWindow& window, QWidget* parent) : QDialog(parent), m_window(window) {}

// Escape; the handler decides what it means.
void QtDialogWidget::reject() {
    // QDialog's own reject would hide the dialog. It is not called, so the window stays open until
    // the handler calls endDialog.
    m_window.command(IDCANCEL, kClicked);
}

// The window manager's close: the window stays until its handler ends it.
void QtDialogWidget::closeEvent(QCloseEvent* event) {
    // An accepted close event would make Qt hide the dialog, whatever the handler decided.
    event->ignore();
    m_window.requestClose();
}

void QtDialogWidget::changeEvent(QEvent* event) {
    QDialog::changeEvent(event);
    // This event also comes when the window is restored, so the handler is told the present state
    // and not just that a change happened.
    if (event->type() == QEvent::WindowStateChange)
        m_window.sizeChanged(isMinimized());
}

void QtDialogWidget::moveEvent(QMoveEvent* event) {
    QDialog::moveEvent(event);
    m_window.moved();
}

// Enter in a multi-line edit without kWantReturn presses the default button: a dialog's
// multi-line field takes a new line only when its template asks for one.
bool QtDialogWidget::eventFilter(QObject* watched, QEvent* event) {
    // Runs before the focused control sees the key; returning true keeps the key from it. Enter is
    // tested first, then navigation keys, then Alt combinations, and whatever none of them claims
    // goes on as usual.
    if (event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter does what Return does: users reach for either.
        if (m_enterPresses.contains(watched) &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            m_window.enterPressed();
            return true;
        }
        // Arrow keys of the keypad carry KeypadModifier, so it is let through. With Shift, Ctrl or
        // Alt held the key stays with the control, and Shift+Left still extends a selection in an
        // edit. A handler that answers false also leaves the key to the control.
        if (key->modifiers() == Qt::NoModifier || key->modifiers() == Qt::KeypadModifier) {
            if (std::optional<NavigationKey> navigation = navigationKeyOf(key->key());
                navigation && m_window.pressNavigationKey(*navigation))
                return true;
        }
        // A mnemonic that is no control's reaches the focused control as a key press (those
        // that match went to their control as shortcuts): it beeps and types nothing. AltGr
        // is no Alt here, so the third level still types.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~(Qt::ShiftModifier | Qt::KeypadModifier);
        // Shift was masked out, so Alt+Shift+X counts as a mnemonic too. Alt pressed alone or with
        // an arrow has no printable text and passes on.
        if (modifiers == Qt::AltModifier && !key->text().isEmpty() && key->text().at(0).isPrint()) {
            QApplication::beep();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

QtDialogWindow::QtDialogWindow(QtUi& ui, const DialogTemplate& dialogTemplate, DialogHandler& handler,
                               Hwnd owner)
    : m_ui(ui), m_handler(handler), m_style(dialogTemplate.style) {
    // The widget becomes a child of the owner's widget, if there is one: Qt keeps it above that
    // window and deletes it along with it.
    m_widget = new QtDialogWidget(*this, ui.widgetFor(owner));
    Qt::WindowFlags flags = Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    // CustomizeWindowHint turns off the default title bar buttons, so each one wanted has to be
    // named. Without a system menu the window still gets a close button when the handler handles
    // closing; requestClose makes the same distinction.
    if (m_style & kSystemMenu)
        flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
    else if (handler.handlesClose())
        flags |= Qt::WindowCloseButtonHint;
    if (m_style & kMinimizeBox)
        flags |= Qt::WindowMinimizeButtonHint;
    // On X11: _NET_WM_STATE_ABOVE, and an input hint of false with no focus on map, so the
    // user's program keeps the keyboard while the window floats above it.
    if (m_style & kTopmost)
        flags |= Qt::WindowStaysOnTopHint;
    if (m_style & kNoActivate) {
        flags |= Qt::WindowDoesNotAcceptFocus;
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating);
    }
    // setWindowFlags replaces all the flags and hides a window that is showing, so it comes once,
    // with the full set, before anything can show the dialog.
    m_widget->setWindowFlags(flags);
    m_widget->setSizeGripEnabled(false);
    build(dialogTemplate);
    // Registered before initialise, so that m_hwnd is already set when the handler's onInitDialog
    // runs.
    m_hwnd = registerWindow(handler);
    ui.registerWidget(m_hwnd, m_widget);
    // The signal covers the whole application, and focusChanged sorts out other windows. Naming
    // m_widget as the context ends the connection when the widget is destroyed.
    QObject::connect(qApp, &QApplication::focusChanged, m_widget,
                     [this](QWidget*, QWidget* now) { focusChanged(now); });
    // Comes last because the handler may use any control here, or even call endDialog; exec then
    // returns that code without running a loop.
    initialise();
}

QtDialogWindow::~QtDialogWindow() {
    // Set before anything is torn down: hiding and deleting widgets can still emit focus or
    // selection signals, and these must not reach the handler any more.
    m_destroying = true;
    if (m_loop)
        m_loop->quit();
    m_ui.unregisterWidget(m_hwnd);
    unregisterWindow(m_hwnd);
    if (m_widget) {
        m_widget->hide();
        delete m_widget.data();
    }
}

// Adding half the divisor rounds to the nearest pixel. With m_baseX 7, 50 horizontal units give
// (350 + 2) / 4 = 88; with m_baseY 16, 14 vertical units give (224 + 4) / 8 = 28.
QRect QtDialogWindow::toPixels(int x, int y, int cx, int cy) const {
    auto horizontal = [this](int units) { return (units * m_baseX + 2) / 4; };
    auto vertical = [this](int units) { return (units * m_baseY + 4) / 8; };
    return QRect(horizontal(x), vertical(y), horizontal(cx), vertical(cy));
}

void QtDialogWindow::build(const DialogTemplate& dialogTemplate) {
    // Must come first: it sets m_baseX and m_baseY, on which each toPixels call below depends.
    setDialogFont(dialogTemplate.pointSize);
    m_widget->setWindowTitle(toQt(dialogTemplate.caption));
    QRect size = toPixels(0, 0, dialogTemplate.cx, dialogTemplate.cy);
    m_widget->setFixedSize(size.width(), size.height());

    QButtonGroup* radioGroup = nullptr;
    QLabel* pendingBuddy = nullptr;
    for (const ControlTemplate& control : dialogTemplate.controls) {
        QRect rect = toPixels(control.x, control.y, control.cx, control.cy);
        // Any other kind of control, or kGroup, ends the current run of radio buttons.
        // createButton sees the null pointer and opens a new group for the next one.
        if (control.kind != ControlKind::RadioButton || (control.style & kGroup))
            radioGroup = nullptr;
        // rect goes in by reference because createComboBox replaces its height, which in the
        // template includes the dropped-down list. placeControl below needs the changed value.
        QWidget* widget = createControl(control, rect, radioGroup);
        // A label's mnemonic moves the focus to the next control that can take it.
        if (isStatic(control.kind) && toQt(control.text).contains('&'))
            pendingBuddy = static_cast<QLabel*>(widget);
        placeControl(widget, control, rect);
        // Tested after placeControl, which settles the focus policy. A label thus skips static
        // texts and frames until a focusable control comes; a second label with a mnemonic before
        // that point takes the first one's place.
        if (pendingBuddy && pendingBuddy != widget && widget->focusPolicy() != Qt::NoFocus) {
            pendingBuddy->setBuddy(widget);
            pendingBuddy = nullptr;
        }
        // The frame goes behind its siblings, so it cannot cover the controls inside it or take
        // their clicks.
        if (control.kind == ControlKind::GroupBox)
            widget->lower();
        // Kept for controls without a number as well. addItem, setItems and findItem look here to
        // learn whether a list is sorted.
        m_controlStyles[widget] = control.style;
        // A control numbered kNoId cannot be addressed later. If two controls share a number, the
        // later one is found.
        if (control.id != kNoId)
            m_controls[control.id] = widget;
    }
    // Every control that can have the keys, the edit inside a combo box too.
    for (QWidget* child : m_widget->findChildren<QWidget*>()) {
        // The focus policies are final by now, so controls that placeControl left at NoFocus, such
        // as labels, frames and custom controls, get no filter.
        if (child->focusPolicy() != Qt::NoFocus)
            child->installEventFilter(m_widget);
    }
}

void QtDialogWindow::setDialogFont(int pointSize) {
    // The template's font ("MS Sans Serif" or "Helv") becomes the desktop's sans-serif font at
    // the template's size; the layout follows that font's measures, so nothing overlaps.
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setStyleHint(QFont::SansSerif);
    // QFont accepts only sizes above zero, so a template without a usable size gets 8 points.
    font.setPointSize(pointSize > 0 ? pointSize : 8);
    m_widget->setFont(font);
    QFontMetrics metrics(font);
    // Dialog units from the font: a quarter of the letters' average width, an eighth of the height.
    int letters =
        metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The string has 52 letters, so dividing by 26 gives twice the average width, and the rest
    // halves it with rounding. A width of 390 pixels gives 15, then (15 + 1) / 2 = 8 for an
    // average of 7.5.
    m_baseX = (letters / 26 + 1) / 2;
    m_baseY = metrics.height();
}

// Each control is created as a child of m_widget, which deletes it. The result is never null: even
// a kind outside the enumeration gets a plain widget, so build need not test for it.
QWidget* QtDialogWindow::createControl(const ControlTemplate& control, QRect& rect,
                                       QButtonGroup*& radioGroup) {
    QString text = toQt(control.text);
    switch (control.kind) {
    case ControlKind::Label:
    case ControlKind::CenteredText:
    case ControlKind::RightText:
        return createLabel(control, text, rect);
    case ControlKind::Edit:
        return createEdit(control, text);
    case ControlKind::MultiLineEdit:
        return createMultiLineEdit(control, text);
    case ControlKind::Button:
    case ControlKind::DefaultButton:
    case ControlKind::CheckBox:
    case ControlKind::RadioButton:
        return createButton(control, text, radioGroup);
    case ControlKind::DropDownList:
    case ControlKind::DropDownCombo:
        return createComboBox(control, rect);
    case ControlKind::ListBox:
        return createListBox(control);
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(text, m_widget);
        box->lower();
        return box;
    }
    case ControlKind::Icon: {
        auto* icon = new QLabel(m_widget);
        icon->setPixmap(QApplication::windowIcon().pixmap(rect.size()));
        return icon;
    }
    case ControlKind::Custom:
        return createCustomControl(control);
    }
    return new QWidget(m_widget);
}

QWidget* QtDialogWindow::createLabel(const ControlTemplate& control, const QString& text, const QRect& rect) {
    auto* label = new QLabel(text, m_widget);
    // QLabel would otherwise guess the format and render a text that looks like HTML as markup.
    label->setTextFormat(Qt::PlainText);
    Qt::Alignment align = control.kind == ControlKind::CenteredText ? Qt::AlignHCenter
                          : control.kind == ControlKind::RightText  ? Qt::AlignRight
                                                                    : Qt::AlignLeft;
    label->setAlignment(align | Qt::AlignTop);
    // Only a label taller than two lines wraps: with m_baseY 16 that means 33 pixels or more.
    // Wrapping a lower label would push words out of its visible area. Right-aligned text stays on
    // its lines whatever the height.
    label->setWordWrap(control.kind != ControlKind::RightText && rect.height() > 2 * m_baseY);
    if (control.style & kBorder)
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    return label;
}

QWidget* QtDialogWindow::createEdit(const ControlTemplate& control, const QString& text) {
    auto* edit = new QLineEdit(text, m_widget);
    edit->setReadOnly(control.style & kReadOnly);
    if (control.style & kCentered)
        edit->setAlignment(Qt::AlignHCenter);
    if (control.style & kPassword)
        edit->setEchoMode(QLineEdit::Password);
    // textChanged also fires when the program calls setText with a different text, so a handler
    // hears of its own changes too. The template's text is already in place before the connection
    // and is not reported.
    if (control.style & kNotifyChange) {
        int id = control.id;
        QObject::connect(edit, &QLineEdit::textChanged, m_widget, [this, id] { command(id, kTextChanged); });
    }
    return edit;
}

QWidget* QtDialogWindow::createMultiLineEdit(const ControlTemplate& control, const QString& text) {
    auto* edit = new QPlainTextEdit(text, m_widget);
    // By default Tab would be typed into the text, and the keyboard user could not move on to the
    // next control.
    edit->setTabChangesFocus(true);
    edit->setReadOnly(control.style & kReadOnly);
    edit->setVerticalScrollBarPolicy((control.style & kVScroll) ? Qt::ScrollBarAsNeeded
                                                                : Qt::ScrollBarAlwaysOff);
    if (control.style & kHScroll)
        edit->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!(control.style & kWantReturn))
        m_widget->watchEnter(edit);
    // QPlainTextEdit has no length limit of its own, so the text is cut after the change. The
    // limit is looked up each time because setLimit may set or alter it after the edit is created.
    QObject::connect(edit, &QPlainTextEdit::textChanged, m_widget, [this, edit] {
        auto limit = m_plainTextLimits.find(edit);
        if (limit == m_plainTextLimits.end() || limit->second <= 0)
            return;
        QString content = edit->toPlainText();
        // setPlainText emits textChanged again, so this function is entered a second time; the
        // text is then exactly as long as the limit, the test fails and the recursion ends. It
        // also puts the cursor at the start, hence the move to the end.
        if (content.size() > limit->second) {
            content.truncate(limit->second);
            edit->setPlainText(content);
            edit->moveCursor(QTextCursor::End);
        }
    });
    return edit;
}

QWidget* QtDialogWindow::createButton(const ControlTemplate& control, const QString& text,
                                      QButtonGroup*& radioGroup) {
    QAbstractButton* button = nullptr;
    if (control.kind == ControlKind::CheckBox) {
        button = new QCheckBox(text, m_widget);
    } else if (control.kind == ControlKind::RadioButton) {
        button = new QRadioButton(text, m_widget);
        // The caller's pointer is filled in here, so the radio buttons that follow join the same
        // group until build clears it.
        if (!radioGroup) {
            radioGroup = new QButtonGroup(m_widget);
            radioGroup->setExclusive(true);
        }
        radioGroup->addButton(button);
    } else {
        auto* push = new QPushButton(text, m_widget);
        if (control.kind == ControlKind::DefaultButton) {
            push->setDefault(true);
            // enterPressed clicks the button with this number. If a template has several default
            // buttons, the last one counts.
            m_defaultButton = control.id;
        }
        button = push;
    }
    // The number is copied because the connection outlives the template reference. clicked fires
    // for the user and for click(), but not for setChecked, so a program that sets a check itself
    // causes no command.
    int id = control.id;
    QObject::connect(button, &QAbstractButton::clicked, m_widget, [this, id] { command(id, kClicked); });
    return button;
}

QWidget* QtDialogWindow::createComboBox(const ControlTemplate& control, QRect& rect) {
    auto* combo = new QComboBox(m_widget);
    combo->setEditable(control.kind == ControlKind::DropDownCombo);
    // By default Enter in the edit field would add the typed text to the list.
    combo->setInsertPolicy(QComboBox::NoInsert);
    // No completion popup: Enter in it could turn a new title into an existing one.
    if (combo->isEditable())
        combo->setCompleter(nullptr);
    // Takes about ten dialog units for a row: a height of 100 shows up to 10 items, while 30 would
    // give 3 and is raised to 4.
    combo->setMaxVisibleItems(std::max(4, control.cy / 10));
    int id = control.id;
    // activated fires when the user chooses an item, even the one already selected, and not when
    // the program sets the index. Unlike the list box, the combo box thus needs no blocking to
    // keep programmed changes quiet.
    QObject::connect(combo, &QComboBox::activated, m_widget,
                     [this, id](int) { command(id, kSelectionChanged); });
    // The template's height includes the dropped-down list.
    rect.setHeight(std::max(combo->sizeHint().height(), toPixels(0, 0, 0, 12).height()));
    return combo;
}

QWidget* QtDialogWindow::createListBox(const ControlTemplate& control) {
    auto* list = new QListWidget(m_widget);
    int id = control.id;
    // This signal also fires for changes made by the program, which is why clearItems, setItems
    // and setCurrentIndex block the list's signals.
    QObject::connect(list, &QListWidget::itemSelectionChanged, m_widget,
                     [this, id] { command(id, kSelectionChanged); });
    if (control.style & kOwnerDraw) {
        // A view does not own its delegate, so the list is given as its parent to delete it. The
        // delegate is handed the handler, which therefore has to live as long as the list.
        list->setItemDelegate(new OwnerDrawDelegate(m_handler, id, kDataRole, list));
        // The view then measures one item and uses its size for the rest, so the items must all be
        // equally high.
        list->setUniformItemSizes(true);
        // Items span the list's width: there is nothing to scroll to sideways, and the items
        // laid out before the vertical bar came would otherwise bring a bar over the last row.
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    return list;
}

void QtDialogWindow::placeControl(QWidget* widget, const ControlTemplate& control, const QRect& rect) {
    widget->setGeometry(rect);
    if (control.style & kDisabled)
        widget->setEnabled(false);
    // The widget still exists and keeps its number, so click or setText reach it as they would a
    // visible control.
    if (control.style & kHidden) {
        widget->hide();
        widget->setFocusPolicy(Qt::NoFocus);
    }
    // These kinds are kept out of the keyboard's way altogether. With kNoTabStop the other kinds
    // are skipped by Tab but still take the focus from a mouse click.
    if (isStatic(control.kind) || control.kind == ControlKind::GroupBox ||
        control.kind == ControlKind::Icon || control.kind == ControlKind::Custom)
        widget->setFocusPolicy(Qt::NoFocus);
    else if (control.style & kNoTabStop)
        widget->setFocusPolicy(Qt::ClickFocus);
}

// A class nobody registered leaves an empty place, as a window that could not be created.
QWidget* QtDialogWindow::createCustomControl(const ControlTemplate& control) {
    // Stays null when there is no registry at all or when the registry gives nothing for the class
    // name; both end in the empty widget. Otherwise ownership passes to the QtCustomControl.
    std::unique_ptr<CustomControl> custom;
    if (const ControlClasses* classes = m_ui.controlClasses())
        custom = classes->create(control.className);
    if (!custom)
        return new QWidget(m_widget);
    return new QtCustomControl(std::move(custom), m_widget);
}

// An unknown number, a control of another kind and the empty place of an unregistered class all
// answer 0, which a caller cannot tell from a control that answers 0 itself.
LResult QtDialogWindow::sendControlMessage(int id, Message message, WParam wParam, LParam lParam) {
    if (auto* custom = dynamic_cast<QtCustomControl*>(control(id)))
        return custom->send(message, wParam, lParam);
    return 0;
}

void QtDialogWindow::initialise() {
    m_handler.onInitDialog(*this);
}

// The null for an unknown number needs no test in most callers: qobject_cast turns null into null,
// and they fall through to their default.
QWidget* QtDialogWindow::control(int id) const {
    auto found = m_controls.find(id);
    return found == m_controls.end() ? nullptr : found->second;
}

// For an editable combo box this is what stands in the edit field, otherwise the selected item. A
// list box gives its current item's text, or an empty string when it has none.
std::string QtDialogWindow::text(int id) const {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return fromQt(edit->text());
    if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        return fromQt(edit->toPlainText());
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return fromQt(combo->currentText());
    if (auto* label = qobject_cast<QLabel*>(widget))
        return fromQt(label->text());
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return fromQt(button->text());
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->currentItem() ? fromQt(list->currentItem()->text()) : std::string();
    return std::string();
}

// List boxes and combo boxes without an edit field match no branch and stay as they are; their
// selection is changed with setCurrentIndex.
void QtDialogWindow::setText(int id, std::string_view text) {
    QWidget* widget = control(id);
    QString value = toQt(text);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setText(value);
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        edit->setPlainText(value);
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
        combo->setEditText(value);
    else if (auto* label = qobject_cast<QLabel*>(widget))
        label->setText(value);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget))
        button->setText(value);
}

void QtDialogWindow::setLimit(int id, int maxChars) {
    QWidget* widget = control(id);
    // A limit of zero or less means 32767 for a single line. For a multi-line edit it is stored as
    // given, and the textChanged connection reads it as no limit. There a new limit also takes
    // effect only at the next change of the text.
    int limit = maxChars > 0 ? maxChars : 32767;
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->setMaxLength(limit);
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->setMaxLength(limit);
    else if (qobject_cast<QPlainTextEdit*>(widget))
        m_plainTextLimits[widget] = maxChars;
}

void QtDialogWindow::selectAll(int id) {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        edit->selectAll();
    else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget))
        edit->selectAll();
    else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->lineEdit())
        combo->lineEdit()->selectAll();
}

void QtDialogWindow::setSelection(int id, int start, int end) {
    QWidget* widget = control(id);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        // start and end count characters. In a text of U+1F600 followed by "ab", start 1 and end 3
        // become units 2 and 4, a selection of length 2.
        int from = utf16Position(edit->text(), start);
        edit->setSelection(from, utf16Position(edit->text(), end) - from);
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(widget)) {
        QString content = edit->toPlainText();
        QTextCursor cursor = edit->textCursor();
        // The first call sets both anchor and cursor, the second moves only the cursor, so the
        // text between is selected and the caret stands at end.
        cursor.setPosition(utf16Position(content, start));
        cursor.setPosition(utf16Position(content, end), QTextCursor::KeepAnchor);
        edit->setTextCursor(cursor);
    }
}

bool QtDialogWindow::isChecked(int id) const {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    return button && button->isCheckable() && button->isChecked();
}

void QtDialogWindow::setChecked(int id, bool checked) {
    auto* button = qobject_cast<QAbstractButton*>(control(id));
    if (!button)
        return;
    // Unchecking one radio button of an exclusive group needs the group out of the way.
    QButtonGroup* group = button->group();
    if (group && !checked)
        group->setExclusive(false);
    button->setChecked(checked);
    // An exclusive group ignores a request to uncheck its checked button. Making it exclusive
    // again checks nothing, so the group may be left with no choice until the user makes one.
    if (group && !checked)
        group->setExclusive(true);
}

void QtDialogWindow::enable(int id, bool enabled) {
    if (QWidget* widget = control(id))
        widget->setEnabled(enabled);
}

bool QtDialogWindow::isEnabled(int id) const {
    QWidget* widget = control(id);
    return widget && widget->isEnabled();
}

void QtDialogWindow::setFocus(int id) {
    QWidget* widget = control(id);
    if (!widget)
        return;
    // Remembered as well as applied, because focusedControl falls back on it when no numbered
    // control holds the focus.
    m_requestedFocus = id;
    widget->setFocus(Qt::OtherFocusReason);
}

int QtDialogWindow::focusedControl() const {
    QWidget* focus = m_widget->focusWidget();
    for (const auto& [id, widget] : m_controls) {
        // The focus of an editable combo box sits in its inner line edit, which has no number. The
        // ancestor test reports the combo box instead.
        if (focus && (widget == focus || widget->isAncestorOf(focus)))
            return id;
    }
    return m_requestedFocus;
}

void QtDialogWindow::clearItems(int id) {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QString typed = combo->currentText();
        combo->clear();
        // Emptying the list of a combo box leaves its edit field alone.
        if (combo->isEditable())
            combo->setEditText(typed);
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // Clearing a list with a selection would otherwise send the handler a kSelectionChanged
        // the user never caused.
        QSignalBlocker blocker(list);
        list->clear();
    }
}

int QtDialogWindow::addItem(int id, std::string_view text, std::intptr_t data) {
    QWidget* widget = control(id);
    QString value = toQt(text);
    bool sorted = m_controlStyles.count(widget) && (m_controlStyles.at(widget) & kSorted);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        QString typed = combo->currentText();
        int index = sorted ? sortedPosition(*combo, value) : combo->count();
        // Qt makes the first item put into an empty combo box current by itself. The old index is
        // noted so that "nothing selected" can be restored; a real selection is moved along by Qt
        // when an item is inserted before it.
        int before = combo->currentIndex();
        combo->insertItem(index, value);
        // Stored as a 64-bit integer, wide enough for a pointer-sized value; itemData converts it
        // back.
        combo->setItemData(index, QVariant::fromValue<qlonglong>(data), kDataRole);
        // Adding items never changes what the user sees selected or typed.
        if (before < 0) {
            combo->setCurrentIndex(-1);
            if (combo->isEditable())
                combo->setEditText(typed);
        }
        return index;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        int index = sorted ? sortedPosition(*list, value) : list->count();
        auto* item = new QListWidgetItem(value);
        item->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
        // The list owns the item from here on and deletes it when cleared.
        list->insertItem(index, item);
        return index;
    }
    return -1;
}

void QtDialogWindow::setItems(int id, std::span<const ListItem> items) {
    QWidget* widget = control(id);
    const bool sorted = m_controlStyles.count(widget) && (m_controlStyles.at(widget) & kSorted);
    std::vector<std::pair<QString, std::intptr_t>> values;
    values.reserve(items.size());
    for (const ListItem& item : items)
        values.emplace_back(toQt(item.text), item.data);
    // The stable sort gives the order that adding the items singly would: "b", "B", "a" become
    // "a", "b", "B", with equal titles in the order they came. findItem's binary search relies on
    // it.
    if (sorted)
        std::stable_sort(values.begin(), values.end(), [](const auto& left, const auto& right) {
            return sortsBefore(left.first, right.first);
        });
    auto* combo = qobject_cast<QComboBox*>(widget);
    // A combo box has this model unless it is given another. With a different one the pointer is
    // null and the items go through clearItems and addItem below.
    auto* model = combo ? qobject_cast<QStandardItemModel*>(combo->model()) : nullptr;
    if (combo && model) {
        QString typed = combo->currentText();
        combo->clear();
        QList<QStandardItem*> rows;
        rows.reserve(static_cast<qsizetype>(values.size()));
        for (auto& [text, data] : values) {
            auto* row = new QStandardItem(text);
            row->setData(QVariant::fromValue<qlonglong>(data), kDataRole);
            rows.append(row);
        }
        // One insertion for all rows: a combo box does work of its own for each insertion.
        model->invisibleRootItem()->appendRows(rows);
        // Filling the box may have selected the first row. Unlike addItem, which keeps an earlier
        // selection, this always ends with none, while typed text survives.
        combo->setCurrentIndex(-1);
        if (combo->isEditable())
            combo->setEditText(typed);
        return;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget)) {
        // Replacing the items drops the selection, and the handler is not told; it has to ask for
        // the new state itself if it matters.
        QSignalBlocker blocker(list);
        list->clear();
        for (auto& [text, data] : values) {
            auto* item = new QListWidgetItem(text);
            item->setData(kDataRole, QVariant::fromValue<qlonglong>(data));
            list->addItem(item);
        }
        return;
    }
    clearItems(id);
    for (auto& [text, data] : values)
        addItem(id, fromQt(text), data);
}

int QtDialogWindow::itemCount(int id) const {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->count();
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->count();
    return 0;
}

std::string QtDialogWindow::itemText(int id, int index) const {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return fromQt(combo->itemText(index));
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->item(index) ? fromQt(list->item(index)->text()) : std::string();
    return std::string();
}

// A bad index or a control without items also gives 0, so a caller that stores 0 as real data has
// to check the index first.
std::intptr_t QtDialogWindow::itemData(int id, int index) const {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return static_cast<std::intptr_t>(combo->itemData(index, kDataRole).toLongLong());
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->item(index) ? static_cast<std::intptr_t>(list->item(index)->data(kDataRole).toLongLong())
                                 : 0;
    return 0;
}

int QtDialogWindow::currentIndex(int id) const {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // Typing over a selected title in the edit field leaves no item selected: the text is a
        // new title until saved.
        int index = combo->currentIndex();
        // The comparison is exact: with "Backup" selected, typing "backup" gives -1, and typing
        // "Backup" back in full gives its index again.
        if (index >= 0 && combo->isEditable() && combo->currentText() != combo->itemText(index))
            return -1;
        return index;
    }
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->currentRow();
    return -1;
}

void QtDialogWindow::setCurrentIndex(int id, int index) {
    QWidget* widget = control(id);
    if (auto* combo = qobject_cast<QComboBox*>(widget)) {
        // A change made by the program stays silent. chooseItem relies on this and sends the
        // notification itself.
        QSignalBlocker blocker(combo);
        combo->setCurrentIndex(index);
        if (index < 0 && combo->isEditable())
            combo->setEditText(QString());
    } else if (auto* list = qobject_cast<QListWidget*>(widget)) {
        QSignalBlocker blocker(list);
        list->setCurrentRow(index);
    }
}

int QtDialogWindow::findItem(int id, std::string_view text, CaseSensitivity sensitivity) const {
    QWidget* widget = control(id);
    QString value = toQt(text);
    Qt::CaseSensitivity qtSensitivity =
        sensitivity == CaseSensitivity::Sensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const int count = itemCount(id);
    auto textAt = [&](int index) {
        if (auto* combo = qobject_cast<QComboBox*>(widget))
            return combo->itemText(index);
        auto* list = qobject_cast<QListWidget*>(widget);
        return list && list->item(index) ? list->item(index)->text() : QString();
    };
    const bool sorted = m_controlStyles.count(widget) && (m_controlStyles.at(widget) & kSorted);
    // In a sorted list the items equal to the text without regard to case stand together.
    int index = sorted ? firstNotBefore(count, value, textAt) : 0;
    // An unsorted list is searched from 0 to its end; a sorted one only through the run of equal
    // items. In "Alpha", "backup", "Backup", "Zeta" a case-sensitive search for "Backup" starts at
    // 1, passes over "backup" and returns 2. For "BACKUP" it reaches "Zeta", which sorts after it,
    // and gives up.
    for (; index < count; ++index) {
        QString item = textAt(index);
        if (QString::compare(item, value, qtSensitivity) == 0)
            return index;
        if (sorted && sortsBefore(value, item))
            break;
    }
    return -1;
}

std::string QtDialogWindow::caption() const {
    return fromQt(m_widget->windowTitle());
}

void QtDialogWindow::setCaption(std::string_view caption) {
    m_widget->setWindowTitle(toQt(caption));
}

void QtDialogWindow::show(ShowCommand command) {
    switch (command) {
    case ShowCommand::Hide:
        m_widget->hide();
        break;
    case ShowCommand::Normal:
        // show alone would leave a minimized window minimized.
        if (m_widget->isMinimized())
            m_widget->showNormal();
        else
            m_widget->show();
        m_widget->raise();
        if (!(m_style & kNoActivate))
            m_widget->activateWindow();
        watchUntilMapped(m_widget);
        break;
    case ShowCommand::NoActivate: {
        // Whatever the window's own style, this one showing leaves the focus where it is.
        bool quiet = m_widget->testAttribute(Qt::WA_ShowWithoutActivating);
        // Needed only while the window is being shown, so the old value goes back right after, and
        // a later ShowCommand::Normal behaves as the style asks.
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating);
        m_widget->show();
        m_widget->raise();
        m_widget->setAttribute(Qt::WA_ShowWithoutActivating, quiet);
        watchUntilMapped(m_widget);
        break;
    }
    case ShowCommand::Minimized:
        m_widget->showMinimized();
        break;
    case ShowCommand::Restore:
        m_widget->showNormal();
        break;
    }
}

bool QtDialogWindow::isVisible() const {
    return m_widget->isVisible();
}

bool QtDialogWindow::isMinimized() const {
    return m_widget->isMinimized();
}

void QtDialogWindow::centerOnScreen() {
    QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect area = screen->availableGeometry();
    // move places the frame's corner, so the frame's size is what gets centred. A 400 by 300 frame
    // in a 1920 by 1040 area at (0, 0) goes to (760, 370). Adding area.x() and area.y() matters on
    // a second screen or beside a panel.
    QSize size = m_widget->frameGeometry().size();
    m_widget->move(area.x() + (area.width() - size.width()) / 2,
                   area.y() + (area.height() - size.height()) / 2);
}

// The area panels leave free stands for the screen, so nothing ends up under a panel.
// Until the window manager frames the window, its frame is the bare window: a title bar or
// border it adds later could reach under a panel (icewm's task bar took the End Recording
// window's button so), so the frame is kept on screen again once it is known.
void QtDialogWindow::keepOnScreen() {
    Rect current = frame();
    // Set before moveTo, since the move can call moved straight away. Once the frame differs from
    // the bare window the flag turns false, and from then on the user may drag the window partly
    // off the screen without it jumping back.
    m_keepOnScreenWhenFramed = m_widget->frameGeometry() == m_widget->geometry();
    Rect placed = keptOnScreen(current, screenArea());
    if (placed != current)
        moveTo(placed.x, placed.y);
}

void QtDialogWindow::moved() {
    if (m_keepOnScreenWhenFramed && !m_destroying && m_widget->isVisible() &&
        m_widget->frameGeometry() != m_widget->geometry())
        keepOnScreen();
}

void QtDialogWindow::centerOverOwner() {
    QWidget* owner = m_widget->parentWidget();
    // A hidden owner's position would mean nothing to the user, so it is treated like no owner.
    if (!owner || !owner->isVisible()) {
        centerOnScreen();
        return;
    }
    Rect placed = centredOver(frame(), toRect(owner->frameGeometry()));
    moveTo(placed.x, placed.y);
}

Rect QtDialogWindow::frame() const {
    return toRect(m_widget->frameGeometry());
}

Rect QtDialogWindow::screenArea() const {
    QScreen* screen = m_widget->screen() ? m_widget->screen() : QGuiApplication::primaryScreen();
    return screen ? toRect(screen->availableGeometry()) : Rect{};
}

void QtDialogWindow::moveTo(int x, int y) {
    m_widget->move(x, y);
}

// Delivered once the event that moved the focus is done, so a click into an edit cannot undo
// what the handler does with it (a selection, say).
void QtDialogWindow::focusChanged(QWidget* now) {
    // Drops focus changes in other windows and in controls that are not single-line edits. The
    // edit inside a combo box passes this test but is not in m_controls, so the loop below finds
    // nothing to report.
    if (!now || now->window() != m_widget || !qobject_cast<QLineEdit*>(now))
        return;
    for (const auto& [id, widget] : m_controls) {
        if (widget != now)
            continue;
        // The number is copied since the loop's variables are gone when the call runs. With
        // m_widget as the context, Qt drops the call if the widget is destroyed first.
        QMetaObject::invokeMethod(
            m_widget, [this, id = id] { command(id, kFocused); }, Qt::QueuedConnection);
        return;
    }
}

// X11 has no caption highlight a program may toggle; asking for attention is the nearest
// thing a window manager shows.
void QtDialogWindow::flashCaption(bool highlighted) {
    m_flashed = highlighted;
    // Only a visible window that is not active asks for attention, for 900 milliseconds. Taking
    // the highlight away just records the state, as the alert ends by itself.
    if (highlighted && m_widget->isVisible() && !m_widget->isActiveWindow())
        QApplication::alert(m_widget, 900);
}

void QtDialogWindow::endDialog(int code) {
    // Only hides the window; the object and its control values stay readable after exec returns.
    // The flag lets exec notice a dialog that ended before its loop began.
    m_ended = true;
    m_endCode = code;
    m_widget->hide();
    if (m_loop)
        m_loop->quit();
}

// Behaves like the user's press: it toggles a check box, sends kClicked through the button's
// signal and does nothing when the button is disabled. Enter therefore has no effect while the
// default button is disabled.
void QtDialogWindow::click(int id) {
    if (auto* button = qobject_cast<QAbstractButton*>(control(id)))
        button->click();
}

// Imitates a choice by the user: setCurrentIndex is silent, so the handler gets exactly one
// kSelectionChanged, even if the item was already selected.
void QtDialogWindow::chooseItem(int id, int index) {
    setCurrentIndex(id, index);
    command(id, kSelectionChanged);
}

void QtDialogWindow::enterPressed() {
    if (m_defaultButton != 0)
        click(m_defaultButton);
}

void QtDialogWindow::command(int id, int notifyCode) {
    if (!m_destroying)
        m_handler.onCommand(id, notifyCode);
}

void QtDialogWindow::requestClose() {
    if (m_destroying)
        return;
    // A handler with its own close action takes precedence. Otherwise closing acts as cancel, but
    // only with a system menu; with neither, the request is dropped.
    if (m_handler.handlesClose())
        m_handler.onClose();
    else if (m_style & kSystemMenu)
        m_handler.onCommand(IDCANCEL, kClicked);
}

void QtDialogWindow::setEmphasis(int id, bool emphasised) {
    QWidget* widget = control(id);
    if (!widget)
        return;
    QFont font = widget->font();
    font.setBold(emphasised);
    widget->setFont(font);
}

// False, also given during destruction, lets the event filter pass the key on to the focused
// control.
bool QtDialogWindow::pressNavigationKey(NavigationKey key) {
    return !m_destroying && m_handler.onNavigationKey(key);
}

void QtDialogWindow::sizeChanged(bool minimized) {
    if (!m_destroying)
        m_handler.onSize(minimized);
}

int QtDialogWindow::exec() {
    if (m_ended)
        return m_endCode;
    QWidget* owner = m_widget->parentWidget();
    // Blocks the owner's window but leaves unrelated windows usable. Set ahead of show because Qt
    // applies the modality when the window is shown.
    m_widget->setWindowModality(owner ? Qt::WindowModal : Qt::NonModal);
    if (!m_widget->isVisible())
        show(ShowCommand::Normal);
    QEventLoop loop;
    // Points to a local, so it is valid only while the loop runs. It is cleared right afterwards
    // so that a later endDialog does not quit a loop that no longer exists.
    m_loop = &loop;
    loop.exec(QEventLoop::DialogExec);
    m_loop = nullptr;
    return m_endCode;
}

} // namespace tarv::ui
