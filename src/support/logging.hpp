#pragma once
// One spdlog logger per module ("vault", "sync", "browser_ext", ...), all writing to standard error.
// The level comes from TOLVARIUM_LOG (error, warn, info, debug); the default is info.
// Secrets never go into a log line: callers log what happened, not the values.

#include <memory>
#include <spdlog/spdlog.h>
#include <string>

namespace tolvarium {

std::shared_ptr<spdlog::logger> module_logger(const std::string& module);

}  // namespace tolvarium
