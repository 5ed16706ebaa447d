#pragma once
// How long each command of the testhost ran on the native side: from the moment the command
// thread hands the request to the program's handler to its reply text, without the time it waited
// in the queue behind other requests. The testhost sends it with the answer (a Server-Timing
// header), so a page measured in a browser can set its own share of a list against the native
// side's in the same run; the answer's body stays exactly what the page parses.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/app_builder.hpp"

namespace tolvarium {

// The program's handler, noting for the time of each call when the request was handed to it.
CommandHandler timed_command_handler(CommandHandler inner);

// When the request now running on this thread was handed to the handler; empty on a thread that
// runs none (a task answering later from a worker, a framework operation).
std::optional<std::chrono::steady_clock::time_point> command_started_here();

// The Server-Timing value for `command` run for `took`: `command;desc="NAME";dur=MS`, the
// milliseconds with three decimals. A name that is not plain (letters, digits, `_`, `:`, `|`,
// `-`) is left out rather than placed in a header.
std::string server_timing_value(std::string_view command, std::chrono::steady_clock::duration took);

}  // namespace tolvarium
