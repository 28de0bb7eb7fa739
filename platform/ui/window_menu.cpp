/*
 * Serves a menu kept as a vector of items through the Menu interface. A view refers to the vector
 * instead of copying it, and each pop-up opened is another view, onto the nested items. Positions
 * are checked against the current size on every call.
 */
#include "platform/ui/window_menu.h"

#include "platform/ui/ui.h"

namespace tarv::ui {

Menu::~Menu() = default;

namespace {

class DataMenu final : public Menu {
  public:
    explicit DataMenu(const std::vector<MenuItem>& items) : m_items(items) {}

    int itemCount() const override { return static_cast<int>(m_items.size()); }
    // Outside the menu a position reads as a separator with id 0, no text and no state, so a
    // walker finds no command there.
    MenuItemKind kind(int position) const override {
        return valid(position) ? m_items[position].kind : MenuItemKind::Separator;
    }
    std::uint16_t itemId(int position) const override {
        return valid(position) && m_items[position].kind == MenuItemKind::Command ? m_items[position].id : 0;
    }
    std::string itemText(int position) const override {
        return valid(position) ? m_items[position].text : "";
    }
    unsigned itemState(int position) const override { return valid(position) ? m_items[position].state : 0; }
    // The new view refers to the vector inside this item, so it must not be used after that item
    // is removed or moved.
    std::unique_ptr<Menu> subMenu(int position) const override {
        if (!valid(position) || m_items[position].kind != MenuItemKind::Popup)
            return nullptr;
        return menuOf(m_items[position].items);
    }

  private:
    bool valid(int position) const { return position >= 0 && position < itemCount(); }

    const std::vector<MenuItem>& m_items;
};

} // namespace

// Defined here because ui.h only declares Menu, and a unique_ptr needs the complete type to delete
// it.
std::unique_ptr<Menu> Ui::windowMenu(Hwnd) {
    return nullptr;
}

std::unique_ptr<Menu> menuOf(const std::vector<MenuItem>& items) {
    return std::make_unique<DataMenu>(items);
}

} // namespace tarv::ui
