// Dialog templates as data: each control's kind, number, text, and place in dialog units.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace tarv::ui {

enum class ControlKind {
    Label,         // left-aligned static text
    CenteredText,  // centred static text
    RightText,     // right-aligned static text
    Edit,          // single-line edit
    MultiLineEdit, // multi-line edit
    Button,        // push button
    DefaultButton, // push button that Enter presses
    CheckBox,      // automatic check box
    RadioButton,   // automatic radio button; a run of them forms one group
    DropDownList,  // combo box without an edit field
    DropDownCombo, // combo box with an edit field
    ListBox,       // single-selection list
    GroupBox,      // frame with a caption
    Icon,          // the program's icon
    Custom,        // a control of a class registered in ControlClasses, named by className
};

// Control styles.
inline constexpr std::uint32_t kSorted = 0x0001;     // lists and combo boxes keep their items sorted
inline constexpr std::uint32_t kWantReturn = 0x0002; // Enter makes a new line in a multi-line edit
inline constexpr std::uint32_t kVScroll = 0x0004;
inline constexpr std::uint32_t kDisabled = 0x0008;
inline constexpr std::uint32_t kReadOnly = 0x0010;
inline constexpr std::uint32_t kGroup = 0x0020; // starts a new radio group
inline constexpr std::uint32_t kNoTabStop = 0x0040;
inline constexpr std::uint32_t kPassword = 0x0080;
inline constexpr std::uint32_t kBorder = 0x0100; // static text with a sunken frame
inline constexpr std::uint32_t kHidden = 0x0200; // never shown; only commands posted to it arrive
// A list box whose items the handler draws (onDrawItem); its items have no strings.
inline constexpr std::uint32_t kOwnerDraw = 0x0400;
inline constexpr std::uint32_t kCentered = 0x0800;     // an edit shows its text centred
inline constexpr std::uint32_t kNotifyChange = 0x1000; // an edit reports each change of its text
inline constexpr std::uint32_t kHScroll = 0x2000; // a multi-line edit scrolls sideways instead of wrapping

// A control number for controls a program never addresses.
inline constexpr int kNoId = -1;

struct ControlTemplate {
    ControlKind kind;
    int id;
    std::string_view text;
    int x, y, cx, cy; // dialog units
    std::uint32_t style = 0;
    std::string_view className = {}; // Custom controls only
};

// Window styles.
inline constexpr std::uint32_t kSystemMenu = 0x0001;  // a close button (Close acts as Escape)
inline constexpr std::uint32_t kMinimizeBox = 0x0002; // can be minimized
inline constexpr std::uint32_t kTopmost = 0x0004;     // stays above the other windows
inline constexpr std::uint32_t kNoActivate = 0x0008;  // never takes the focus, not even when shown

struct DialogTemplate {
    int id;
    std::string_view caption;
    int cx, cy; // dialog units
    std::string_view fontName;
    int pointSize;
    std::uint32_t style;
    std::span<const ControlTemplate> controls;
};

} // namespace tarv::ui
