#pragma once
// The notification-area icon and its menu, described as values and created in one call.

#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "platform/icon.hpp"

namespace tolvarium {

struct MenuItem {
    std::string id;
    std::string text;
    bool enabled = true;
    std::string accelerator;  // empty: none
    bool operator==(const MenuItem&) const = default;
};

struct MenuSeparator {
    bool operator==(const MenuSeparator&) const = default;
};

using MenuEntry = std::variant<MenuItem, MenuSeparator>;

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Up, Down };
enum class TrayIconEventKind { Click, DoubleClick, Enter, Move, Leave };

struct TrayIconEvent {
    TrayIconEventKind kind = TrayIconEventKind::Click;
    MouseButton button = MouseButton::Left;
    ButtonState state = ButtonState::Up;
};

struct TrayMenuEvent {
    std::string id;  // the chosen item's id
};

struct TrayIconOptions {
    std::string id = "main";
    Icon icon;  // an empty source: the backend's generic icon
    std::string tooltip;
    std::vector<MenuEntry> menu;
    // False: a left click does not open the menu (it opens on the right button).
    bool menu_on_left_click = true;
    // Both handlers run on the UI thread.
    std::function<void(const TrayIconEvent&)> on_icon_event;
    std::function<void(const TrayMenuEvent&)> on_menu_event;
};

}  // namespace tolvarium
