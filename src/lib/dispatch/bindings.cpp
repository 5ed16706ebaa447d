#include "lib/dispatch/bindings.hpp"

#include "support/logging.hpp"

namespace tolvarium {

bool CommandBindings::refuse(std::string_view name, const std::string& problem) {
    module_logger("dispatch")->error("cannot bind command `{}`: {}", name, problem);
    return false;
}

bool CommandBindings::bind_raw(std::string_view name, CommandBody body) {
    if (find_command(name) == nullptr) return refuse(name, "no such command in the table");
    if (!body) return refuse(name, "empty body");
    auto [it, inserted] = bodies_.emplace(std::string(name), std::move(body));
    if (!inserted) return refuse(name, "already bound");
    return true;
}

const CommandBody* CommandBindings::body_for(std::string_view name) const {
    auto it = bodies_.find(name);
    return it == bodies_.end() ? nullptr : &it->second;
}

}  // namespace tolvarium
