/*
 * Keeps the maps from command name to body and refuses a bind that has no row, an empty body or a
 * name already bound. A deferred body is held twice: wrapped as a waiting CommandBody in bodies_,
 * and as given in deferred_. Lookups return pointers into the maps, which later binds leave valid.
 */
#include "app/dispatch/bindings.hpp"

#include <future>

#include "support/logging.hpp"

namespace tolvarium {

bool CommandBindings::refuse(std::string_view name, const std::string& problem) {
    module_logger("dispatch")->error("cannot bind command `{}`: {}", name, problem);
    return false;
}

bool CommandBindings::bind_raw(std::string_view name, CommandBody body) {
    if (find_command(name) == nullptr) return refuse(name, "no such command in the table");
    if (!body) return refuse(name, "empty body");
    // emplace keeps the first body when the name is taken, so a refused second bind changes
    // nothing.
    auto [it, inserted] = bodies_.emplace(std::string(name), std::move(body));
    if (!inserted) return refuse(name, "already bound");
    return true;
}

bool CommandBindings::bind_deferred(std::string_view name, DeferredBody body) {
    // Checked here because the lambda below is never empty, so bind_raw could not notice.
    if (!body) return refuse(name, "empty body");
    auto waiting = [body](const CommandSpec& command_spec, DecodedArgs& args, CallContext& context) -> CommandOutcome {
        auto answered = std::make_shared<std::promise<CommandOutcome>>();
        auto outcome = answered->get_future();
        body(command_spec, args, context, [answered](CommandOutcome given) { answered->set_value(std::move(given)); });
        try {
            return outcome.get();
        } catch (const std::future_error&) {
            return std::unexpected(std::string(kDroppedRequestText));
        }
    };
    // First, so that a refused name never reaches deferred_.
    if (!bind_raw(name, std::move(waiting))) return false;
    deferred_.emplace(std::string(name), std::move(body));
    return true;
}

const DeferredBody* CommandBindings::deferred_body_for(std::string_view name) const {
    auto it = deferred_.find(name);
    return it == deferred_.end() ? nullptr : &it->second;
}

const CommandBody* CommandBindings::body_for(std::string_view name) const {
    auto it = bodies_.find(name);
    return it == bodies_.end() ? nullptr : &it->second;
}

}  // namespace tolvarium
