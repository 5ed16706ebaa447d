#include "lib/dispatch/dispatcher.hpp"

#include "support/logging.hpp"

namespace tolvarium {
namespace {

CommandOutcome decode_and_run(const CommandSpec& command_spec, const CommandBody& body, App& app, IpcRequest& request) {
    auto decoded = decode_arguments(command_spec, request.payload, request.repeated_keys);
    if (!decoded) return std::unexpected(decoded.error());

    CallContext context{app, nullptr, nullptr, nullptr};
    if (command_spec.takes_oauth()) {
        context.oauth = app.states().try_get<OAuthShared>();
        if (!context.oauth) return std::unexpected(state_not_managed_text("oauth", command_spec.name));
    }
    if (command_spec.takes_vault()) {
        context.vault = app.states().try_get<SharedVault>();
        if (!context.vault) return std::unexpected(state_not_managed_text("state", command_spec.name));
    }
    if (command_spec.takes_window()) {
        if (!request.window || !request.window->is_webview_window()) {
            return std::unexpected(std::string("current webview is not a WebviewWindow"));
        }
        context.window = request.window;
    }
    return body(command_spec, *decoded, context);
}

}  // namespace

void run_command(const CommandSpec& command_spec, const CommandBody& body, App& app, IpcRequest request) {
    CommandOutcome outcome;
    try {
        outcome = decode_and_run(command_spec, body, app, request);
    } catch (const std::exception& e) {
        module_logger("dispatch")->error("command {} failed with an exception: {}", command_spec.name, e.what());
        outcome = std::unexpected(std::string("Error interno: ") + e.what());
    }
    if (outcome) {
        request.reply.resolve(std::move(*outcome));
    } else {
        request.reply.reject(outcome.error());
    }
}

bool Dispatcher::invoke_handler(App& app, IpcRequest& request) const {
    const CommandSpec* command_spec = find_command(request.command);
    if (command_spec == nullptr) return false;
    const CommandBody* body = bindings_.body_for(command_spec->name);
    if (body == nullptr) return false;
    if (command_spec->kind != CommandKind::Task) {
        run_command(*command_spec, *body, app, std::move(request));
        return true;
    }
    // The task owns the request; if the runtime drops the task, the request's reply still
    // answers (IpcReply answers when dropped).
    auto owned = std::make_shared<IpcRequest>(std::move(request));
    runtime_.spawn([command_spec, body, &app, owned] { run_command(*command_spec, *body, app, std::move(*owned)); });
    return true;
}

}  // namespace tolvarium
