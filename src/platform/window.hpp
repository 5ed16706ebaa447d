#pragma once
// A top-level window holding one web view. Every operation answers an error text when the
// platform refuses it; callers that must not fail simply ignore it.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/icon.hpp"

namespace tolvarium {

struct LogicalSize {
    double width = 0;
    double height = 0;
    bool operator==(const LogicalSize&) const = default;
};

// How a window is created. Anything left at its default keeps the platform's default
// (visible, focused on creation, decorated, resizable, in the taskbar).
struct WindowOptions {
    std::string label;
    std::string page = "index.html";  // an asset of the embedded front end
    std::string title;
    std::optional<LogicalSize> inner_size;
    std::optional<LogicalSize> min_inner_size;
    std::optional<LogicalSize> max_inner_size;
    bool resizable = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
    bool centered = false;
    bool visible = true;
    std::optional<Icon> icon;
};

enum class WindowEventKind { CloseRequested, Destroyed, Focused, Unfocused, Moved, Resized };

// One event of a window. A handler that wants a close request ignored calls prevent_close().
class WindowEvent {
public:
    explicit WindowEvent(WindowEventKind kind) : kind_(kind) {}
    WindowEventKind kind() const { return kind_; }
    void prevent_close() { close_prevented_ = true; }
    bool close_prevented() const { return close_prevented_; }

private:
    WindowEventKind kind_;
    bool close_prevented_ = false;
};

using WindowEventHandler = std::function<void(WindowEvent&)>;

using PlatformResult = std::expected<void, std::string>;

class Window {
public:
    virtual ~Window() = default;

    virtual const std::string& label() const = 0;
    // False when the window's web view is held by some other kind of container.
    virtual bool is_webview_window() const { return true; }

    virtual PlatformResult show() = 0;
    virtual PlatformResult hide() = 0;
    virtual PlatformResult set_focus() = 0;
    // Restores the window from the minimized state.
    virtual PlatformResult unminimize() = 0;
    virtual std::expected<bool, std::string> is_visible() = 0;
    virtual PlatformResult set_icon(const Icon& icon) = 0;
    // Keeps the window's content out of screen captures while `enabled`.
    virtual PlatformResult set_content_protection(bool enabled) = 0;
    // Starts moving the window with the pointer (a drag on an undecorated window's header).
    virtual PlatformResult start_dragging() = 0;
    // Adds a handler for this window's events; it runs on the UI thread.
    virtual void on_event(WindowEventHandler handler) = 0;
    // Hands `message_json` to this window's page on the channel the page opened as `channel`
    // (progress of a running operation). Messages arrive in the order sent; from any thread.
    virtual PlatformResult send_channel_message(std::int64_t channel, const std::string& message_json) = 0;
};

}  // namespace tolvarium
