#include "support/logging.hpp"

#include <cstdlib>
#include <mutex>
#include <spdlog/sinks/stdout_color_sinks.h>

namespace tolvarium {
namespace {

spdlog::level::level_enum configured_level() {
    const char* env = std::getenv("TOLVARIUM_LOG");
    if (env == nullptr || *env == '\0') return spdlog::level::info;
    return spdlog::level::from_str(env);
}

}  // namespace

std::shared_ptr<spdlog::logger> module_logger(const std::string& module) {
    static std::mutex mutex;
    static auto sink = std::make_shared<spdlog::sinks::stderr_color_sink_mt>();
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(module)) return existing;
    auto logger = std::make_shared<spdlog::logger>(module, sink);
    logger->set_level(configured_level());
    spdlog::register_logger(logger);
    return logger;
}

}  // namespace tolvarium
