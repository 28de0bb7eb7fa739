// Dialog windows built from templates, addressed by control number, and the handler that
// receives their commands.
#pragma once

#include "platform/core/window_messages.h"
#include "platform/ui/painter.h"
#include "platform/ui/placement.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tarv::ui {

// Notification codes that come with onCommand.
inline constexpr int kClicked = 0;          // a button was pressed (also Enter and Escape)
inline constexpr int kSelectionChanged = 1; // a list or combo box selection changed by the user
inline constexpr int kFocused = 2;          // an edit took the keyboard focus (by click or Tab)
inline constexpr int kTextChanged = 3;      // the text of an edit with kNotifyChange changed

// NoActivate shows the window where it was without taking the focus from the active one.
enum class ShowCommand { Hide, Normal, Minimized, Restore, NoActivate };
enum class CaseSensitivity { Sensitive, Insensitive };
// The keys that move within a control, offered to the handler before the control has them.
enum class NavigationKey { Left, Right, Up, Down, Home, End, PageUp, PageDown };

class DialogWindow;

struct ListItem {
    std::string text;
    std::intptr_t data = 0;
};

// A dialog's program side. It is also the window that posted and sent messages reach: the
// backend registers it while its window exists. Escape and the Close command of the system
// menu arrive as onCommand(IDCANCEL), Enter as the default button's command.
class DialogHandler : public WindowHandler {
  public:
    LResult handleMessage(Message message, WParam wParam, LParam lParam) override;

    // Called once the controls exist, before the window shows.
    virtual void onInitDialog(DialogWindow& window) = 0;
    virtual void onCommand(int id, int notifyCode) = 0;
    // The window was minimized or restored.
    virtual void onSize(bool minimized);
    // Whether the window manager's close (the title bar's button, Alt+F4) comes to onClose; other
    // windows take it as their system menu's Close, a Cancel (IDCANCEL), when they have that menu.
    virtual bool handlesClose() const;
    virtual void onClose();
    // A navigation key pressed without modifiers in any control; true when the handler took it,
    // and the control then does not see it.
    virtual bool onNavigationKey(NavigationKey key);
    // An item of an owner-drawn list box is to be drawn; nothing is drawn for it but this.
    virtual void onDrawItem(const DrawItem& item, Painter& painter);
};

class DialogWindow {
  public:
    virtual ~DialogWindow();

    virtual Hwnd hwnd() const = 0;
    virtual bool hasControl(int id) const = 0;

    // Text of edits, labels, buttons and of a combo box's edit field.
    virtual std::string text(int id) const = 0;
    virtual void setText(int id, std::string_view text) = 0;
    // Most characters an edit takes while typing; 0 lifts the limit.
    virtual void setLimit(int id, int maxChars) = 0;
    // Selects the whole text of an edit.
    virtual void selectAll(int id) = 0;
    // Selects characters start to end (exclusive) of an edit's text, counted in characters of
    // text(id), without moving the focus; start == end places the caret there.
    virtual void setSelection(int id, int start, int end) = 0;

    virtual bool isChecked(int id) const = 0;
    virtual void setChecked(int id, bool checked) = 0;

    virtual void enable(int id, bool enabled) = 0;
    virtual bool isEnabled(int id) const = 0;
    virtual void setFocus(int id) = 0;
    // Number of the control that has the keyboard focus within the dialog; 0 for none.
    virtual int focusedControl() const = 0;

    // Items of list and combo boxes. addItem returns the index the item got (sorted lists
    // place it in order).
    virtual void clearItems(int id) = 0;
    virtual int addItem(int id, std::string_view text, std::intptr_t data) = 0;
    // Replaces every item at once, as clearItems and addItem for each would, in O(n log n): a
    // sorted list sorts them once. Long lists are filled this way.
    virtual void setItems(int id, std::span<const ListItem> items) = 0;
    virtual int itemCount(int id) const = 0;
    virtual std::string itemText(int id, int index) const = 0;
    virtual std::intptr_t itemData(int id, int index) const = 0;
    // -1 when nothing is selected; setting -1 clears the selection (and a combo's edit text).
    virtual int currentIndex(int id) const = 0;
    virtual void setCurrentIndex(int id, int index) = 0;
    // Index of the item whose whole text equals text; -1 when none.
    virtual int findItem(int id, std::string_view text, CaseSensitivity sensitivity) const = 0;

    virtual std::string caption() const = 0;
    virtual void setCaption(std::string_view caption) = 0;
    virtual void show(ShowCommand command) = 0;
    virtual bool isVisible() const = 0;
    virtual bool isMinimized() const = 0;
    // Centres the window on the screen, or moves it (without resizing) to lie wholly on it.
    virtual void centerOnScreen() = 0;
    virtual void keepOnScreen() = 0;
    // Centres the window over its owner (over the screen when it has none).
    virtual void centerOverOwner() = 0;
    // The window's frame, and the part of its screen that windows may use, in screen pixels.
    virtual Rect frame() const = 0;
    virtual Rect screenArea() const = 0;
    // Moves the frame's top-left corner there, without resizing.
    virtual void moveTo(int x, int y) = 0;
    // Sends a message to a control of a registered class (ControlKind::Custom) and returns
    // its answer; 0 for any other control.
    virtual LResult sendControlMessage(int id, Message message, WParam wParam, LParam lParam);
    // Shows the caption highlighted or not.
    virtual void flashCaption(bool highlighted) = 0;

    // Ends a modal run with the code; a modeless window is only hidden.
    virtual void endDialog(int code) = 0;
    virtual bool isEnded() const = 0;
    virtual int endCode() const = 0;

    // Acts as the user pressing a button or choosing an item: sets the state a click sets,
    // then delivers the command. Tests and scripted modal answers use it.
    virtual void click(int id) = 0;
    virtual void chooseItem(int id, int index) = 0;
    // Acts as the window manager's close (the title bar's button, Alt+F4).
    virtual void requestClose() = 0;
    // Shows the control's text in bold, to mark it out among others of its kind.
    virtual void setEmphasis(int id, bool emphasised) = 0;
    // Acts as the user pressing the key with the focus in the dialog; true when the handler took it.
    virtual bool pressNavigationKey(NavigationKey key) = 0;
};

} // namespace tarv::ui
