#include "cloud/client/backend_timeout.hpp"

#include <atomic>

#include "cloud/client/backend_settings.hpp"

namespace tolvarium {
namespace {

std::atomic<std::chrono::milliseconds::rep>& current() {
    static std::atomic<std::chrono::milliseconds::rep> millis{kBackendTimeout.count()};
    return millis;
}

}  // namespace

std::chrono::milliseconds backend_timeout() { return std::chrono::milliseconds(current().load()); }

void set_backend_timeout(std::chrono::milliseconds timeout) {
    current().store(timeout.count() > 0 ? timeout.count() : kBackendTimeout.count());
}

}  // namespace tolvarium
