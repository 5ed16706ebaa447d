#include "platform/gtk/gtk_window.hpp"

#include <gio/gio.h>

#include "platform/gtk/acceleration_policy.hpp"
#include "platform/gtk/downloads.hpp"
#include "platform/gtk/icon_loader.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/gtk/web_process_environment.hpp"
#include "platform/opener.hpp"
#include "platform/window_event_dispatch.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

constexpr GdkRGBA kBackground{36 / 255.0, 39 / 255.0, 58 / 255.0, 1.0};

void open_externally(const char* uri) {
    if (uri == nullptr || !is_openable_url(uri)) return;
    g_app_info_launch_default_for_uri(uri, user_program_launch_context().get(), nullptr);
}

// Keeps every page on the program's own scheme: links to the web go to the system browser, the
// page's own blobs are saved as downloads, anything else is refused.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
    if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
        return FALSE;
    }
    auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_app_uri(uri)) {
        webkit_policy_decision_use(decision);
        return TRUE;
    }
    // A page saving a file it made: a download, whose destination the user picks (downloads.hpp).
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri != nullptr && is_app_blob_uri(uri)) {
        webkit_policy_decision_download(decision);
        return TRUE;
    }
    if (uri != nullptr && (g_str_has_prefix(uri, "http://") || g_str_has_prefix(uri, "https://"))) {
        open_externally(uri);
    }
    webkit_policy_decision_ignore(decision);
    return TRUE;
}

// The first draw of a view after its page was committed is the first frame that shows the page:
// its moment goes to the log, which start-up measurements read, and the tasks waiting for it run
// right after it. The state lives on the view and goes with it.
struct FirstFrameWatch {
    std::string label;
    bool committed = false;
    bool drawn = false;
    std::vector<std::function<void()>> waiting;
};
constexpr const char* kFirstFrameKey = "tolvarium-first-frame";

void run_after_this_frame(std::function<void()> task) {
    g_idle_add_full(G_PRIORITY_DEFAULT, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(task)), +[](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void watch_first_frame(WebKitWebView* view, const std::string& label) {
    auto* watch = new FirstFrameWatch{label};
    // A view that goes before it was drawn still lets its waiting tasks run.
    g_object_set_data_full(G_OBJECT(view), kFirstFrameKey, watch, +[](gpointer data) {
        std::unique_ptr<FirstFrameWatch> gone(static_cast<FirstFrameWatch*>(data));
        for (auto& task : gone->waiting) run_after_this_frame(std::move(task));
    });
    g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                         if (event == WEBKIT_LOAD_COMMITTED) static_cast<FirstFrameWatch*>(data)->committed = true;
                     }),
                     watch);
    g_signal_connect_after(view, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer data) -> gboolean {
                               auto* w = static_cast<FirstFrameWatch*>(data);
                               if (!w->committed || w->drawn) return FALSE;
                               w->drawn = true;
                               module_logger("platform")->info("window {}: first frame drawn", w->label);
                               for (auto& task : w->waiting) run_after_this_frame(std::move(task));
                               w->waiting.clear();
                               return FALSE;
                           }),
                           watch);
}

// No page may open a second web view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

}  // namespace

std::shared_ptr<GtkWebWindow> GtkWebWindow::create(const WindowOptions& options, UiDispatch& ui, RequestSink sink) {
    std::shared_ptr<GtkWebWindow> window(new GtkWebWindow(options.label, ui));
    (void)ui.invoke([&] { window->build(options, std::move(sink)); });
    return window;
}

void GtkWebWindow::build(const WindowOptions& options, RequestSink sink) {
    window_ = GObjectPtr<GtkWidget>::sink(gtk_window_new(GTK_WINDOW_TOPLEVEL));
    GtkWindow* w = GTK_WINDOW(window_.get());
    gtk_window_set_title(w, options.title.c_str());
    gtk_window_set_role(w, options.label.c_str());
    if (options.inner_size) {
        gtk_window_set_default_size(w, static_cast<int>(options.inner_size->width),
                                    static_cast<int>(options.inner_size->height));
    }
    GdkGeometry geometry{};
    int hints = 0;
    if (options.min_inner_size) {
        geometry.min_width = static_cast<int>(options.min_inner_size->width);
        geometry.min_height = static_cast<int>(options.min_inner_size->height);
        hints |= GDK_HINT_MIN_SIZE;
    }
    if (options.max_inner_size) {
        geometry.max_width = static_cast<int>(options.max_inner_size->width);
        geometry.max_height = static_cast<int>(options.max_inner_size->height);
        hints |= GDK_HINT_MAX_SIZE;
    }
    if (hints != 0) gtk_window_set_geometry_hints(w, nullptr, &geometry, static_cast<GdkWindowHints>(hints));
    gtk_window_set_resizable(w, options.resizable);
    gtk_window_set_decorated(w, options.decorations);
    gtk_window_set_keep_above(w, options.always_on_top);
    gtk_window_set_skip_taskbar_hint(w, options.skip_taskbar);
    gtk_window_set_skip_pager_hint(w, options.skip_taskbar);
    if (options.centered) gtk_window_set_position(w, GTK_WIN_POS_CENTER);
    if (options.icon) {
        if (auto pixbuf = load_icon(*options.icon)) gtk_window_set_icon(w, pixbuf.get());
    }

    view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", shared_web_context(), nullptr));
    webkit_web_view_set_background_color(view_, &kBackground);
    WebKitSettings* settings = webkit_web_view_get_settings(view_);
    webkit_settings_set_enable_developer_extras(settings, FALSE);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    webkit_settings_set_hardware_acceleration_policy(settings, configured_acceleration_policy());
    // The page's console goes to standard output only when debugging is asked for.
    if (module_logger("platform")->should_log(spdlog::level::debug)) {
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    }
    g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
    g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);
    watch_first_frame(view_, options.label);
    attach_page_bridge(view_, options.label, weak_from_this(), std::move(sink),
                       [this](std::function<void()> task) { return ui_.post(std::move(task)); });
    gtk_container_add(GTK_CONTAINER(window_.get()), GTK_WIDGET(view_));

    g_signal_connect(window_.get(), "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         return static_cast<GtkWebWindow*>(self)->dispatch_event(WindowEventKind::CloseRequested);
                     }),
                     this);
    g_signal_connect(window_.get(), "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                         auto* me = static_cast<GtkWebWindow*>(self);
                         me->destroyed_ = true;
                         me->view_ = nullptr;
                         me->dispatch_event(WindowEventKind::Destroyed);
                     }),
                     this);
    g_signal_connect(window_.get(), "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkWebWindow*>(self)->dispatch_event(WindowEventKind::Focused);
                         return FALSE;
                     }),
                     this);
    g_signal_connect(window_.get(), "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer self) -> gboolean {
                         static_cast<GtkWebWindow*>(self)->dispatch_event(WindowEventKind::Unfocused);
                         return FALSE;
                     }),
                     this);

    load_app_page(view_, options.page);
    gtk_widget_show_all(GTK_WIDGET(view_));
    if (options.visible) {
        gtk_widget_show(window_.get());
        gtk_window_present(w);
    }
}

GtkWebWindow::~GtkWebWindow() {
    if (window_) {
        // Signals of the widget point at this object: disconnect before it goes. The handle's
        // reference goes with the task, on the UI thread (or here when that has ended).
        auto release = [widget = window_, self = this, destroyed = destroyed_] {
            g_signal_handlers_disconnect_by_data(widget.get(), self);
            if (!destroyed) gtk_widget_destroy(widget.get());
        };
        window_.reset();
        (void)ui_.post(release);
    }
}

PlatformResult GtkWebWindow::on_ui(std::function<void()> task) { return ui_.invoke(std::move(task)); }

void GtkWebWindow::after_first_frame(std::function<void()> task) {
    auto* watch = view_ != nullptr ? static_cast<FirstFrameWatch*>(g_object_get_data(G_OBJECT(view_), kFirstFrameKey)) : nullptr;
    if (watch == nullptr || watch->drawn) {
        run_after_this_frame(std::move(task));
        return;
    }
    watch->waiting.push_back(std::move(task));
}

bool GtkWebWindow::dispatch_event(WindowEventKind kind) { return dispatch_window_event(handlers_mutex_, handlers_, kind); }

PlatformResult GtkWebWindow::show() {
    return on_ui([this] {
        if (alive()) gtk_widget_show(window_.get());
    });
}

PlatformResult GtkWebWindow::hide() {
    return on_ui([this] {
        if (alive()) gtk_widget_hide(window_.get());
    });
}

PlatformResult GtkWebWindow::set_focus() {
    return on_ui([this] {
        if (alive()) gtk_window_present(GTK_WINDOW(window_.get()));
    });
}

PlatformResult GtkWebWindow::unminimize() {
    return on_ui([this] {
        if (alive()) gtk_window_deiconify(GTK_WINDOW(window_.get()));
    });
}

std::expected<bool, std::string> GtkWebWindow::is_visible() {
    bool visible = false;
    if (auto r = on_ui([&] { visible = alive() && gtk_widget_get_visible(window_.get()); }); !r) {
        return std::unexpected(r.error());
    }
    return visible;
}

PlatformResult GtkWebWindow::set_icon(const Icon& icon) {
    std::string failure;
    auto r = on_ui([&] {
        auto pixbuf = load_icon(icon);
        if (!pixbuf) {
            failure = "cannot load icon " + icon.source;
            return;
        }
        if (alive()) gtk_window_set_icon(GTK_WINDOW(window_.get()), pixbuf.get());
    });
    if (!r) return r;
    if (!failure.empty()) return std::unexpected(failure);
    return {};
}

// X11 and Wayland offer a program no way to keep its window out of screen captures. Answering
// success would let the user believe the window is hidden from captures, so turning protection
// on is refused (the page shows the text); turning it off is true as asked.
PlatformResult GtkWebWindow::set_content_protection(bool enabled) {
    if (!enabled) return {};
    module_logger("platform")->info("content protection refused for window {}: not available on this desktop", label_);
    return std::unexpected(std::string(kNoContentProtectionText));
}

PlatformResult GtkWebWindow::start_dragging() {
    return on_ui([this] {
        if (!alive()) return;
        GdkEvent* event = gtk_get_current_event();
        if (event == nullptr) return;
        double x = 0, y = 0;
        guint button = 1;
        gdk_event_get_root_coords(event, &x, &y);
        gdk_event_get_button(event, &button);
        gtk_window_begin_move_drag(GTK_WINDOW(window_.get()), static_cast<int>(button), static_cast<int>(x),
                                   static_cast<int>(y), gdk_event_get_time(event));
        gdk_event_free(event);
    });
}

void GtkWebWindow::on_event(WindowEventHandler handler) {
    std::lock_guard lock(handlers_mutex_);
    handlers_.push_back(std::move(handler));
}

PlatformResult GtkWebWindow::send_channel_message(std::int64_t channel, const std::string& message_json) {
    // Queued, not awaited: the messages keep their order on the UI thread.
    std::string envelope = channel_envelope(channel, message_json);
    auto self = shared_from_this();
    if (!ui_.post([self, envelope = std::move(envelope)] {
            if (self->view_ != nullptr) send_envelope(self->view_, envelope);
        })) {
        return std::unexpected(std::string("receiving on a closed channel"));
    }
    return {};
}

void GtkWebWindow::send_event(const std::string& event, const std::string& payload_json) {
    if (view_ != nullptr) send_envelope(view_, event_envelope(event, payload_json));
}

}  // namespace tolvarium::gtk

namespace tolvarium::gtk {

void GtkWebWindow::evaluate(const std::string& script,
                            std::function<void(std::expected<std::string, std::string>)> done) {
    if (view_ == nullptr) {
        done(std::unexpected(std::string("the window is gone")));
        return;
    }
    using Done = std::function<void(std::expected<std::string, std::string>)>;
    webkit_web_view_evaluate_javascript(
        view_, script.c_str(), -1, nullptr, nullptr, nullptr,
        +[](GObject* source, GAsyncResult* result, gpointer data) {
            std::unique_ptr<Done> callback(static_cast<Done*>(data));
            GError* error = nullptr;
            GObjectPtr<JSCValue> value(
                webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error));
            if (!value) {
                std::string text = error != nullptr ? error->message : "script failed";
                if (error != nullptr) g_error_free(error);
                (*callback)(std::unexpected(text));
                return;
            }
            char* text = jsc_value_to_string(value.get());
            std::string out = text != nullptr ? text : "";
            g_free(text);
            (*callback)(out);
        },
        new Done(std::move(done)));
}

}  // namespace tolvarium::gtk
