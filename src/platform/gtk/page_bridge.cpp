#include "platform/gtk/page_bridge.hpp"

#include <nlohmann/json.hpp>

#include "platform/gtk/web_context.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

// The page side of the line. The label is one of the program's own window labels.
std::string page_script(const std::string& label) {
    return "(() => {\n"
           "  const listeners = new Map();\n"
           "  const handler = window.webkit.messageHandlers." + std::string(kMessageHandlerName) + ";\n"
           "  window.__TOLVARIUM_NATIVE__ = Object.freeze({\n"
           "    label: " + nlohmann::json(label).dump() + ",\n"
           "    transport: 'webview',\n"
           "    async invoke(cmd, args) {\n"
           "      const text = await handler.postMessage(JSON.stringify({ cmd, args: args ?? {} }));\n"
           "      const reply = JSON.parse(text);\n"
           "      if (reply.ok) return reply.value;\n"
           "      throw reply.error;\n"
           "    },\n"
           "    listen(event, callback) {\n"
           "      if (!listeners.has(event)) listeners.set(event, new Set());\n"
           "      listeners.get(event).add(callback);\n"
           "      return () => listeners.get(event)?.delete(callback);\n"
           "    },\n"
           "    emit(event, payloadText) {\n"
           "      const payload = JSON.parse(payloadText);\n"
           "      for (const callback of listeners.get(event) ?? []) {\n"
           "        try { callback({ event, payload }); } catch (e) { console.error(e); }\n"
           "      }\n"
           "    },\n"
           "  });\n"
           "})();\n";
}

struct BridgeData {
    std::weak_ptr<Window> window;
    RequestSink sink;
    std::function<bool(std::function<void()>)> post_to_ui;
};

void answer(WebKitScriptMessageReply* reply, JSCContext* context, const std::string& envelope) {
    JSCValue* value = jsc_value_new_string(context, envelope.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
}

std::string refusal(const std::string& message) {
    return nlohmann::json{{"ok", false}, {"error", message}}.dump();
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
    auto* bridge = static_cast<BridgeData*>(data);
    JSCContext* context = jsc_value_get_context(value);
    auto window = bridge->window.lock();

    char* raw = jsc_value_is_string(value) ? jsc_value_to_string(value) : nullptr;
    nlohmann::json message = raw != nullptr ? nlohmann::json::parse(raw, nullptr, false) : nlohmann::json();
    g_free(raw);
    if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
        answer(reply, context, refusal("malformed request"));
        return TRUE;
    }

    webkit_script_message_reply_ref(reply);
    g_object_ref(context);
    auto post = bridge->post_to_ui;
    IpcRequest request;
    request.command = message["cmd"].get<std::string>();
    request.payload = message.contains("args") && !message["args"].is_null() ? message["args"] : nlohmann::json::object();
    request.window = window;
    request.reply = IpcReply([reply, context, post](bool ok, std::string json_text) {
        // Replies come from any thread; WebKit takes them on the UI thread only.
        std::string envelope = ok ? "{\"ok\":true,\"value\":" + json_text + "}"
                                  : "{\"ok\":false,\"error\":" + json_text + "}";
        auto deliver = [reply, context, envelope] {
            answer(reply, context, envelope);
            webkit_script_message_reply_unref(reply);
            g_object_unref(context);
        };
        // When the loop has ended nobody is waiting any more, and the answer is dropped.
        (void)post(deliver);
    });
    bridge->sink(std::move(request));
    return TRUE;
}

}  // namespace

void attach_page_bridge(WebKitWebView* view, const std::string& label, std::weak_ptr<Window> window,
                        RequestSink sink, std::function<bool(std::function<void()>)> post_to_ui) {
    WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
    auto* data = new BridgeData{std::move(window), std::move(sink), std::move(post_to_ui)};

    WebKitUserScript* script =
        webkit_user_script_new(page_script(label).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(manager, script);
    webkit_user_script_unref(script);

    struct Checked {
        BridgeData* data;
        WebKitWebView* view;
    };
    auto* checked = new Checked{data, view};
    g_signal_connect_data(
        manager, (std::string("script-message-with-reply-received::") + kMessageHandlerName).c_str(),
        G_CALLBACK(+[](WebKitUserContentManager* m, JSCValue* value, WebKitScriptMessageReply* reply,
                       gpointer user) -> gboolean {
            auto* c = static_cast<Checked*>(user);
            const char* uri = webkit_web_view_get_uri(c->view);
            if (uri == nullptr || !is_app_uri(uri)) {
                module_logger("platform")->warn("refused a request from {}", uri != nullptr ? uri : "(none)");
                answer(reply, jsc_value_get_context(value), refusal("request refused: not a page of this program"));
                return TRUE;
            }
            return on_message(m, value, reply, c->data);
        }),
        checked, +[](gpointer user, GClosure*) {
            auto* c = static_cast<Checked*>(user);
            delete c->data;
            delete c;
        },
        GConnectFlags(0));
    webkit_user_content_manager_register_script_message_handler_with_reply(manager, kMessageHandlerName, nullptr);
}

void send_page_event(WebKitWebView* view, const std::string& event, const std::string& payload_json) {
    GVariantBuilder args;
    g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
    g_variant_builder_add(&args, "{sv}", "event", g_variant_new_string(event.c_str()));
    g_variant_builder_add(&args, "{sv}", "payload", g_variant_new_string(payload_json.c_str()));
    webkit_web_view_call_async_javascript_function(
        view, "if (window.__TOLVARIUM_NATIVE__) window.__TOLVARIUM_NATIVE__.emit(event, payload);", -1,
        g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace tolvarium::gtk
