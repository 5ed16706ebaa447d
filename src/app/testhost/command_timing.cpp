#include "app/testhost/command_timing.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>

namespace tolvarium {
namespace {

using Clock = std::chrono::steady_clock;

// Set only on the command thread, for the length of one handler call: a command that answers
// within the call (every wrapper and inline row) reads it from its reply.
thread_local std::optional<Clock::time_point> started_here;

bool plain_name(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) || c == '_' || c == ':' || c == '|' || c == '-';
    });
}

}  // namespace

CommandHandler timed_command_handler(CommandHandler inner) {
    return [inner = std::move(inner)](IpcRequest& request) {
        struct Scope {
            Scope() { started_here = Clock::now(); }
            ~Scope() { started_here.reset(); }
        } scope;
        return inner && inner(request);
    };
}

std::optional<Clock::time_point> command_started_here() { return started_here; }

std::string server_timing_value(std::string_view command, Clock::duration took) {
    const double ms = std::chrono::duration<double, std::milli>(took).count();
    if (!plain_name(command)) return fmt::format("command;dur={:.3f}", ms);
    return fmt::format("command;desc=\"{}\";dur={:.3f}", command, ms);
}

}  // namespace tolvarium
