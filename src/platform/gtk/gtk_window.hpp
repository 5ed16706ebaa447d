#pragma once
// A GtkWindow holding one WebKitWebView that shows a page of the program's own scheme.
// Every operation may be called from any thread; it runs on the UI thread.

#include <gtk/gtk.h>
#include <memory>
#include <mutex>
#include <vector>
#include <webkit2/webkit2.h>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/page_bridge.hpp"
#include "platform/gtk/ui_dispatch.hpp"
#include "platform/window.hpp"

namespace tolvarium::gtk {

// The refusal of `set_content_protection(true)`: this desktop cannot keep a window out of captures.
inline constexpr const char* kNoContentProtectionText =
    "Este escritorio no permite ocultar la ventana en las capturas de pantalla.";

class GtkWebWindow : public Window, public std::enable_shared_from_this<GtkWebWindow> {
public:
    // Builds the window on the UI thread; `sink` receives the page's requests there.
    static std::shared_ptr<GtkWebWindow> create(const WindowOptions& options, UiDispatch& ui, RequestSink sink);
    ~GtkWebWindow() override;

    const std::string& label() const override { return label_; }
    PlatformResult show() override;
    PlatformResult hide() override;
    PlatformResult set_focus() override;
    PlatformResult unminimize() override;
    std::expected<bool, std::string> is_visible() override;
    PlatformResult set_icon(const Icon& icon) override;
    // Refuses `enabled` with kNoContentProtectionText; turning protection off succeeds.
    PlatformResult set_content_protection(bool enabled) override;
    PlatformResult start_dragging() override;
    void on_event(WindowEventHandler handler) override;
    PlatformResult send_channel_message(std::int64_t channel, const std::string& message_json) override;

    // Runs `script` in the page (UI thread only) and hands its value, as text, to `done`.
    // For the desktop checks, which drive a real page.
    void evaluate(const std::string& script, std::function<void(std::expected<std::string, std::string>)> done);

    // Runs `task` on the UI thread once the page's first frame was drawn (soon when it was
    // already, or when the view goes first). UI thread only.
    void after_first_frame(std::function<void()> task);

    // UI thread only.
    void send_event(const std::string& event, const std::string& payload_json);
    // False once the window was destroyed (for example closed by the system).
    bool alive() const { return window_ && !destroyed_; }
    GtkWidget* widget() const { return window_.get(); }

private:
    GtkWebWindow(std::string label, UiDispatch& ui) : label_(std::move(label)), ui_(ui) {}
    void build(const WindowOptions& options, RequestSink sink);
    // Delivers `kind` to the handlers; true when one prevented a close.
    bool dispatch_event(WindowEventKind kind);
    PlatformResult on_ui(std::function<void()> task);

    std::string label_;
    UiDispatch& ui_;
    GObjectPtr<GtkWidget> window_;
    WebKitWebView* view_ = nullptr;
    bool destroyed_ = false;
    std::mutex handlers_mutex_;
    std::vector<WindowEventHandler> handlers_;
};

}  // namespace tolvarium::gtk
