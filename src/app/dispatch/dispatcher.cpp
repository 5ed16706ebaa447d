/*
 * Takes a request from its command name to its reply: finds the row and body, decodes the
 * arguments, looks up what the row takes, runs the body and turns the outcome into resolve or
 * reject. invoke_handler picks the route: a Sync row runs on the calling thread, a Task row is
 * spawned with its deferred body if it has one, else its ordinary one. A std::exception from
 * preparing or running the call becomes an error reply.
 */
#include "app/dispatch/dispatcher.hpp"

#include "support/logging.hpp"

namespace tolvarium {
namespace {

// The decoded arguments and what the row takes, found for one request.
struct PreparedCall {
    DecodedArgs args;
    CallContext context;
};

// Reports the first problem in a fixed order: arguments, `oauth`, `state`, window. An O | V row
// with neither state registered therefore names `oauth`. Pointers the row does not ask for stay
// null.
std::expected<PreparedCall, std::string> prepare_call(const CommandSpec& command_spec, App& app, IpcRequest& request) {
    auto decoded = decode_arguments(command_spec, request.payload, request.repeated_keys);
    if (!decoded) return std::unexpected(decoded.error());

    PreparedCall call{std::move(*decoded), CallContext{app, nullptr, nullptr, nullptr}};
    CallContext& context = call.context;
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
    return call;
}

CommandOutcome decode_and_run(const CommandSpec& command_spec, const CommandBody& body, App& app, IpcRequest& request) {
    auto call = prepare_call(command_spec, app, request);
    if (!call) return std::unexpected(call.error());
    return body(command_spec, call->args, call->context);
}

void answer_request(IpcRequest& request, CommandOutcome outcome) {
    if (outcome) {
        request.reply.resolve(std::move(*outcome));
    } else {
        request.reply.reject(outcome.error());
    }
}

std::string internal_error_text(const CommandSpec& command_spec, const std::exception& e) {
    module_logger("dispatch")->error("command {} failed with an exception: {}", command_spec.name, e.what());
    return std::string("Error interno: ") + e.what();
}

// Starts a deferred body on the calling worker; its answer (or its last copy dropped) answers
// the request.
void start_deferred(const CommandSpec& command_spec, const DeferredBody& body, App& app,
                    std::shared_ptr<IpcRequest> request) {
    Answer answer = [request](CommandOutcome outcome) { answer_request(*request, std::move(outcome)); };
    try {
        auto call = prepare_call(command_spec, app, *request);
        if (!call) return answer(std::unexpected(call.error()));
        // The arguments and context live in this frame and end soon after the body returns, so
        // work that goes on must move or copy out what it needs. Copies of the answer keep the
        // request alive.
        body(command_spec, call->args, call->context, answer);
    } catch (const std::exception& e) {
        answer(std::unexpected(internal_error_text(command_spec, e)));
    }
}

}  // namespace

void run_command(const CommandSpec& command_spec, const CommandBody& body, App& app, IpcRequest request) {
    CommandOutcome outcome;
    try {
        outcome = decode_and_run(command_spec, body, app, request);
    } catch (const std::exception& e) {
        outcome = std::unexpected(internal_error_text(command_spec, e));
    }
    // Outside the try, so a throw while replying does not lead to a second reply.
    answer_request(request, std::move(outcome));
}

// False leaves the request unmoved, with its reply still in the caller's hands; true means it was
// moved from.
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
    if (const DeferredBody* deferred = bindings_.deferred_body_for(command_spec->name)) {
        // The task owns only the request. The row is static, but the bindings and the app must
        // outlive the task.
        runtime_.spawn([command_spec, deferred, &app, owned] { start_deferred(*command_spec, *deferred, app, owned); });
        return true;
    }
    runtime_.spawn([command_spec, body, &app, owned] { run_command(*command_spec, *body, app, std::move(*owned)); });
    return true;
}

}  // namespace tolvarium
