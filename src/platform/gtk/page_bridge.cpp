#include "platform/gtk/page_bridge.hpp"

#include <map>

#include <nlohmann/json.hpp>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/quiet_trim.hpp"
#include "platform/gtk/reply_bodies.hpp"
#include "platform/gtk/web_context.hpp"
#include "platform/page_message.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

struct BridgeData {
    WebKitWebView* view;
    std::weak_ptr<Window> window;
    RequestSink sink;
    UiPoster post_to_ui;
};

// The bridge of each view, for the calls its page fetches through the scheme. UI thread only.
std::map<const WebKitWebView*, BridgeData*>& bridges() {
    static std::map<const WebKitWebView*, BridgeData*> by_view;
    return by_view;
}

// The most a fetched call's request text may hold: its arguments are a list's query, not data.
constexpr gsize kFetchedCallMaxBytes = 64 * 1024;

// Replies at least this long go to the page as a response body it fetches (reply_bodies.hpp);
// shorter ones, most of them, stay one script call: a fetch costs a round trip of its own.
constexpr std::size_t kFetchedReplyBytes = 32 * 1024;

// What the page's call answers when its reply is larger than all that may wait to be fetched.
constexpr std::string_view kReplyTooLarge = "La respuesta es demasiado grande para mostrarla";

// {"id": ID, "ok": true, "value": JSON} or {"id": ID, "ok": false, "error": JSON}
std::string reply_envelope(std::int64_t id, bool ok, const std::string& json_text) {
    return "{\"id\":" + std::to_string(id) + (ok ? ",\"ok\":true,\"value\":" : ",\"ok\":false,\"error\":") + json_text + "}";
}

// The reply's body as the page reads it: {"ok": ..., "value"|"error": JSON}, the JSON text handed on.
std::vector<std::string> reply_body(bool ok, std::string json_text) {
    std::vector<std::string> body;
    body.emplace_back(ok ? "{\"ok\":true,\"value\":" : "{\"ok\":false,\"error\":");
    body.push_back(std::move(json_text));
    body.emplace_back("}");
    return body;
}

// The same reply as a fetched body: {"ok": ..., "value"|"error": JSON} (the id travels in the
// notice), the very shape of the testhost's reply bodies. The JSON text is handed on, not copied.
void send_reply(WebKitWebView* view, std::int64_t id, bool ok, std::string json_text) {
    if (json_text.size() < kFetchedReplyBytes) return send_envelope(view, reply_envelope(id, ok, json_text));
    const std::optional<std::string> name = park_reply_body(view, reply_body(ok, std::move(json_text)));
    if (!name) {
        return send_envelope(view, reply_envelope(id, false, nlohmann::json(kReplyTooLarge).dump()));
    }
    send_envelope(view, "{\"id\":" + std::to_string(id) + ",\"body\":" + nlohmann::json(*name).dump() + "}");
}

// A reply may come from any thread; WebKit takes it on the UI thread only, and only while the
// view is there (a weak reference tells).
void reply_later(const UiPoster& post, WebKitWebView* view, std::int64_t id, bool ok, std::string json_text) {
    GWeakRef* weak = g_new0(GWeakRef, 1);
    g_weak_ref_init(weak, view);
    const bool queued = post([weak, id, ok, json_text = std::move(json_text)]() mutable {
        if (GObjectPtr<WebKitWebView> live(static_cast<WebKitWebView*>(g_weak_ref_get(weak))); live) {
            send_reply(live.get(), id, ok, std::move(json_text));
        }
        trim_once_quiet();
        g_weak_ref_clear(weak);
        g_free(weak);
    });
    if (!queued) {
        g_weak_ref_clear(weak);
        g_free(weak);
    }
}

// The request a page message stands for, from the bridge's window, answered through `reply`.
IpcRequest request_from(const BridgeData* bridge, PageMessage message, IpcReply reply) {
    IpcRequest request;
    request.command = std::move(message.command);
    request.payload = std::move(message.args);
    request.repeated_keys = std::move(message.repeated_keys);
    request.window = bridge->window.lock();
    module_logger("platform")->debug("request {} from the page", request.command);
    request.reply = std::move(reply);
    return request;
}

void on_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* bridge = static_cast<BridgeData*>(data);
    const char* uri = webkit_web_view_get_uri(bridge->view);
    if (uri == nullptr || !is_app_uri(uri)) {
        module_logger("platform")->warn("refused a request from a page that is not the program's own");
        return;
    }
    JSCValue* value = webkit_javascript_result_get_js_value(result);
    char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    auto message = read_page_message(raw != nullptr ? std::string_view(raw) : std::string_view());
    g_free(raw);
    if (!message && message.error().id) {
        // Readable enough to answer: the page's call ends with the refusal instead of waiting.
        module_logger("platform")->warn("refused a request from the page: {}", message.error().message);
        reply_later(bridge->post_to_ui, bridge->view, *message.error().id, false,
                    nlohmann::json(message.error().message).dump());
        return;
    }
    if (!message || !message->id) {
        module_logger("platform")->warn("dropped a malformed request from the page");
        return;
    }
    const std::int64_t id = *message->id;
    const std::string cmd = message->command;
    bridge->sink(request_from(bridge, std::move(*message),
                              IpcReply([post = bridge->post_to_ui, view = bridge->view, id, cmd](bool ok, std::string json_text) {
                                  module_logger("platform")->debug("reply to {} ({})", cmd, ok ? "ok" : "error");
                                  reply_later(post, view, id, ok, std::move(json_text));
                              })));
}

// The text of a fetched call's request body, or none when it cannot be read or is too long.
std::optional<std::string> fetched_call_text(WebKitURISchemeRequest* request) {
    GObjectPtr<GInputStream> body(webkit_uri_scheme_request_get_http_body(request));
    if (!body) return std::nullopt;
    std::string text;
    char buffer[8192];
    for (;;) {
        const gssize got = g_input_stream_read(body.get(), buffer, sizeof buffer, nullptr, nullptr);
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > kFetchedCallMaxBytes) return std::nullopt;
    }
}

void refuse(WebKitURISchemeRequest* request, const char* text) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_PERMISSION_DENIED, text);
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

}  // namespace

bool serve_fetched_call(WebKitURISchemeRequest* request) {
    const char* raw_path = webkit_uri_scheme_request_get_path(request);
    if (raw_path == nullptr || std::string_view(raw_path) != kFetchedCallPath) return false;
    WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request);
    const auto bridge = bridges().find(view);
    const char* uri = view != nullptr ? webkit_web_view_get_uri(view) : nullptr;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (bridge == bridges().end() || uri == nullptr || !is_app_uri(uri) || method == nullptr ||
        std::string_view(method) != "POST") {
        module_logger("platform")->warn("refused a fetched call that is not a request of the program's own page ({} {})",
                                        method != nullptr ? method : "?", bridge == bridges().end() ? "no bridge" : "bridged");
        refuse(request, "refused");
        return true;
    }
    const std::optional<std::string> text = fetched_call_text(request);
    auto message = read_page_message(text ? std::string_view(*text) : std::string_view());
    if (!message) {
        module_logger("platform")->warn("refused a fetched call: {}", message.error().message);
        finish_with_json_body(request, reply_body(false, nlohmann::json(message.error().message).dump()));
        return true;
    }
    // The request waits for its reply, which may come from any thread; WebKit takes it on the UI
    // thread, where the reply is written into the request as its body.
    auto waiting = GObjectPtr<WebKitURISchemeRequest>::share(request);
    const UiPoster post = bridge->second->post_to_ui;
    const std::string cmd = message->command;
    bridge->second->sink(request_from(bridge->second, std::move(*message), IpcReply([post, waiting, cmd](bool ok, std::string json_text) {
        module_logger("platform")->debug("reply to fetched {} ({})", cmd, ok ? "ok" : "error");
        post([waiting, ok, json_text = std::move(json_text)]() mutable {
            finish_with_json_body(waiting.get(), reply_body(ok, std::move(json_text)));
            trim_once_quiet();
        });
    })));
    return true;
}

std::string event_envelope(const std::string& event, const std::string& payload_json) {
    return "{\"event\":" + nlohmann::json(event).dump() + ",\"payload\":" + payload_json + "}";
}

std::string channel_envelope(std::int64_t channel, const std::string& message_json) {
    return "{\"channel\":" + std::to_string(channel) + ",\"message\":" + message_json + "}";
}

void attach_page_bridge(WebKitWebView* view, const std::string& label, std::weak_ptr<Window> window,
                        RequestSink sink, UiPoster post_to_ui) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    // The label is one of the program's own window labels, written as a JSON string literal.
    const std::string script = "window.__TOLVARIUM__ = Object.freeze({ label: " + nlohmann::json(label).dump() + " });";
    WebKitUserScript* user_script = webkit_user_script_new(script.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                           WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, user_script);
    webkit_user_script_unref(user_script);

    auto* data = new BridgeData{view, std::move(window), std::move(sink), std::move(post_to_ui)};
    bridges()[view] = data;
    g_signal_connect_data(manager, (std::string("script-message-received::") + kMessageHandlerName).c_str(),
                          G_CALLBACK(on_message), data,
                          +[](gpointer user, GClosure*) {
                              auto* bridge = static_cast<BridgeData*>(user);
                              if (auto it = bridges().find(bridge->view); it != bridges().end() && it->second == bridge) {
                                  bridges().erase(it);
                              }
                              delete bridge;
                          }, GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler(manager, kMessageHandlerName);
}

void send_envelope(WebKitWebView* view, const std::string& envelope_json) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "envelope", g_variant_new_string(envelope_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "if (window.__TOLVARIUM_IPC__) window.__TOLVARIUM_IPC__.receive(envelope);", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tolvarium::gtk
