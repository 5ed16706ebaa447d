#include "platform/framework_operations.hpp"

#include <atomic>
#include <fmt/format.h>

#include "platform/app.hpp"
#include "platform/config/app_config.hpp"
#include "platform/config/permission_grants.hpp"
#include "platform/updater/updater_operations.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

const json& args_of(const IpcRequest& request) {
    static const json empty = json::object();
    const json* value = std::get_if<json>(&request.payload);
    return value != nullptr && value->is_object() ? *value : empty;
}

std::string text_member(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

MessageKind message_kind(const std::string& kind) {
    if (kind == "warning") return MessageKind::Warning;
    if (kind == "error") return MessageKind::Error;
    return MessageKind::Info;
}

// The buttons of a message box: a name ("Ok", "OkCancel", "YesNo") for the platform's words, or
// an object naming the words themselves: {yes, no} for a yes/no box, {ok, cancel} or {ok} for
// the others.
MessageDialog message_dialog(const json& args) {
    MessageDialog dialog{text_member(args, "title"), text_member(args, "message"), message_kind(text_member(args, "kind"))};
    auto it = args.find("buttons");
    if (it == args.end()) return dialog;
    if (it->is_string()) {
        const std::string text = it->get<std::string>();
        if (text == "YesNo" || text == "OkCancelCustom") dialog.buttons = MessageButtons::YesNo;
        if (text == "OkCancel") dialog.buttons = MessageButtons::OkCancel;
        return dialog;
    }
    if (!it->is_object()) return dialog;
    if (it->contains("yes")) {
        dialog.buttons = MessageButtons::YesNo;
        dialog.accept_label = text_member(*it, "yes");
        dialog.reject_label = text_member(*it, "no");
    } else {
        dialog.buttons = it->contains("cancel") ? MessageButtons::OkCancel : MessageButtons::Ok;
        dialog.accept_label = text_member(*it, "ok");
        dialog.reject_label = text_member(*it, "cancel");
    }
    return dialog;
}

void answer(IpcRequest& request, const PlatformResult& result) {
    if (result) {
        request.reply.resolve("null");
    } else {
        request.reply.reject(result.error());
    }
}

}  // namespace

bool is_framework_operation(std::string_view name) { return name.starts_with("plugin:"); }

void run_framework_operation(App& app, IpcRequest request) {
    const std::string& name = request.command;
    std::string label = request.window ? request.window->label() : std::string();
    if (!is_operation_permitted(label, name)) {
        request.reply.reject(fmt::format("{} not allowed on window {}", name, label));
        return;
    }
    const json& args = args_of(request);

    if (name == "plugin:app|version") return request.reply.resolve(json(app.config().version).dump());
    if (name == "plugin:app|name") return request.reply.resolve(json(app.config().product_name).dump());
    if (name == "plugin:app|identifier") return request.reply.resolve(json(app.config().identifier).dump());
    if (name == "plugin:event|listen") {
        // Events reach every page anyway; a listener id lets the page unlisten later.
        static std::atomic<std::int64_t> next_id{1};
        return request.reply.resolve(json(next_id++).dump());
    }
    if (name == "plugin:event|unlisten") return request.reply.resolve("null");
    if (name == "plugin:window|hide") {
        if (!request.window) return request.reply.reject("window not found");
        return answer(request, request.window->hide());
    }
    if (name == "plugin:window|start_dragging") {
        if (!request.window) return request.reply.reject("window not found");
        return answer(request, request.window->start_dragging());
    }
    if (name == "plugin:dialog|message") {
        return request.reply.resolve(json(app.dialogs().message(message_dialog(args))).dump());
    }
    if (name == "plugin:dialog|open") {
        const json& options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
        FileDialog dialog;
        dialog.title = text_member(options, "title");
        dialog.directory = options.value("directory", false);
        dialog.multiple = options.value("multiple", false);
        std::vector<std::string> paths = app.dialogs().open(dialog);
        if (paths.empty()) return request.reply.resolve("null");
        return request.reply.resolve(dialog.multiple ? json(paths).dump() : json(paths.front()).dump());
    }
    if (name == "plugin:shell|open") {
        std::string url = text_member(args, "path");
        if (url.empty()) url = text_member(args, "url");
        // The configuration's opening scope decides, before the system's handler sees anything.
        if (!config::shell_open_allowed(url)) return request.reply.reject(fmt::format("address not allowed: {}", url));
        return answer(request, app.opener().open_url(url));
    }
    if (name == "plugin:notification|is_permission_granted") {
        return request.reply.resolve(json(app.notifications().is_permission_granted()).dump());
    }
    if (name == "plugin:notification|request_permission") {
        return request.reply.resolve(json(app.notifications().is_permission_granted() ? "granted" : "denied").dump());
    }
    if (name == "plugin:notification|notify") {
        const json& options = args.contains("options") && args["options"].is_object() ? args["options"] : args;
        return answer(request, app.notifications().notify(text_member(options, "title"), text_member(options, "body")));
    }
    if (run_updater_operation(app, request)) return;
    request.reply.reject(fmt::format("unknown framework operation {}", name));
}

}  // namespace tolvarium
