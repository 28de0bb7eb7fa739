// A dialog window of the Qt ui, laid out from its template in dialog units.
#pragma once

#include "platform/ui/dialog.h"
#include "platform/ui/dialog_template.h"

#include <QDialog>
#include <QPointer>
#include <QSet>

#include <map>

class QEventLoop;
class QButtonGroup;

namespace tarv::ui {

class QtUi;
class QtDialogWindow;

// The widget side: turns Qt's keys and window events into the handler's commands.
class QtDialogWidget final : public QDialog {
  public:
    QtDialogWidget(QtDialogWindow& window, QWidget* parent);

    void reject() override;

  protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  public:
    // Enter in these multi-line edits presses the default button.
    void watchEnter(QObject* edit) { m_enterPresses.insert(edit); }

  private:
    QtDialogWindow& m_window;
    QSet<QObject*> m_enterPresses;
};

class QtDialogWindow final : public DialogWindow {
  public:
    QtDialogWindow(QtUi& ui, const DialogTemplate& dialogTemplate, DialogHandler& handler, Hwnd owner);
    ~QtDialogWindow() override;

    Hwnd hwnd() const override { return m_hwnd; }
    bool hasControl(int id) const override { return m_controls.count(id) != 0; }
    std::string text(int id) const override;
    void setText(int id, std::string_view text) override;
    void setLimit(int id, int maxChars) override;
    void selectAll(int id) override;
    void setSelection(int id, int start, int end) override;
    bool isChecked(int id) const override;
    void setChecked(int id, bool checked) override;
    void enable(int id, bool enabled) override;
    bool isEnabled(int id) const override;
    void setFocus(int id) override;
    int focusedControl() const override;
    void clearItems(int id) override;
    int addItem(int id, std::string_view text, std::intptr_t data) override;
    void setItems(int id, std::span<const ListItem> items) override;
    int itemCount(int id) const override;
    std::string itemText(int id, int index) const override;
    std::intptr_t itemData(int id, int index) const override;
    int currentIndex(int id) const override;
    void setCurrentIndex(int id, int index) override;
    int findItem(int id, std::string_view text, CaseSensitivity sensitivity) const override;
    std::string caption() const override;
    void setCaption(std::string_view caption) override;
    void show(ShowCommand command) override;
    bool isVisible() const override;
    bool isMinimized() const override;
    void centerOnScreen() override;
    void keepOnScreen() override;
    void centerOverOwner() override;
    Rect frame() const override;
    Rect screenArea() const override;
    void moveTo(int x, int y) override;
    void flashCaption(bool highlighted) override;
    LResult sendControlMessage(int id, Message message, WParam wParam, LParam lParam) override;
    void endDialog(int code) override;
    bool isEnded() const override { return m_ended; }
    int endCode() const override { return m_endCode; }
    void click(int id) override;
    void chooseItem(int id, int index) override;

    // Runs the window modally until endDialog.
    int exec();

    QtDialogWidget* widget() const { return m_widget.data(); }
    QWidget* control(int id) const;
    DialogHandler& handler() const { return m_handler; }
    bool isFlashed() const { return m_flashed; }
    std::uint32_t style() const { return m_style; }
    // Pixels of a dialog-unit rectangle with this dialog's font.
    QRect toPixels(int x, int y, int cx, int cy) const;

    void enterPressed();
    void command(int id, int notifyCode);
    void requestClose() override;
    void setEmphasis(int id, bool emphasised) override;
    bool pressNavigationKey(NavigationKey key) override;
    void sizeChanged(bool minimized);
    void moved();

  private:
    void build(const DialogTemplate& dialogTemplate);
    void setDialogFont(int pointSize);
    // The widget of one control; a drop-down list's rect loses the height of its list.
    QWidget* createControl(const ControlTemplate& control, QRect& rect, QButtonGroup*& radioGroup);
    QWidget* createLabel(const ControlTemplate& control, const QString& text, const QRect& rect);
    QWidget* createEdit(const ControlTemplate& control, const QString& text);
    QWidget* createMultiLineEdit(const ControlTemplate& control, const QString& text);
    // Push buttons, check boxes and radio buttons; a radio button opens a group unless one is open.
    QWidget* createButton(const ControlTemplate& control, const QString& text, QButtonGroup*& radioGroup);
    QWidget* createComboBox(const ControlTemplate& control, QRect& rect);
    QWidget* createListBox(const ControlTemplate& control);
    QWidget* createCustomControl(const ControlTemplate& control);
    // Geometry, state and focus policy from the template.
    void placeControl(QWidget* widget, const ControlTemplate& control, const QRect& rect);
    void initialise();
    void focusChanged(QWidget* now);

    QtUi& m_ui;
    DialogHandler& m_handler;
    Hwnd m_hwnd = 0;
    // Guarded: an owner's widget takes its owned windows with it when it goes first.
    QPointer<QtDialogWidget> m_widget;
    std::map<int, QWidget*> m_controls;
    std::map<QWidget*, std::uint32_t> m_controlStyles;
    std::map<QWidget*, int> m_plainTextLimits;
    std::uint32_t m_style = 0;
    int m_baseX = 6;
    int m_baseY = 13;
    int m_defaultButton = 0;
    int m_requestedFocus = 0;
    bool m_ended = false;
    bool m_flashed = false;
    // keepOnScreen ran before the window manager framed the window: its frame was not known.
    bool m_keepOnScreenWhenFramed = false;
    // Set once destruction begins: whatever Qt reports then must not reach the handler.
    bool m_destroying = false;
    int m_endCode = 0;
    QEventLoop* m_loop = nullptr;
};

} // namespace tarv::ui
