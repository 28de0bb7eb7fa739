// Control classes that a library brings along (a progress meter, say): the program keeps a
// registry, the library adds its class to it, and dialog templates name the class.
#pragma once

#include "platform/core/types.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace tarv::ui {

struct Rgb {
    std::uint8_t red, green, blue;
};

struct PixelRect {
    int x, y, width, height;
};

// What a control may draw with; the backend paints it into the control's window.
class ControlPainter {
  public:
    virtual ~ControlPainter();
    virtual void fillRect(PixelRect rect, Rgb colour) = 0;
    // A one-pixel frame just inside the rectangle.
    virtual void frameRect(PixelRect rect, Rgb colour) = 0;
    virtual void drawCenteredText(PixelRect rect, std::string_view text, Rgb colour) = 0;
    // Later drawing stays inside the rectangle until the clip is cleared.
    virtual void setClip(PixelRect rect) = 0;
    virtual void clearClip() = 0;
};

// One control of a registered class: it receives the messages sent to it and paints itself.
class CustomControl {
  public:
    virtual ~CustomControl();
    virtual LResult handleMessage(Message message, WParam wParam, LParam lParam) = 0;
    virtual void paint(ControlPainter& painter, int width, int height) = 0;
    // What the control shows, in words, for assistive tools and tests.
    virtual std::string accessibleText() const = 0;
};

using ControlFactory = std::function<std::unique_ptr<CustomControl>()>;

class ControlClasses {
  public:
    // False when the name is taken.
    bool registerClass(std::string name, ControlFactory factory);
    bool unregisterClass(std::string_view name);
    bool isRegistered(std::string_view name) const;
    // Null when no class has that name.
    std::unique_ptr<CustomControl> create(std::string_view name) const;

  private:
    std::map<std::string, ControlFactory, std::less<>> m_classes;
};

} // namespace tarv::ui
