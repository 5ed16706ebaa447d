#include "support/program_clock.hpp"

#include <atomic>

namespace tolvarium {
namespace {
std::atomic<long long> skew_ms{0};
}

SystemTime program_now() {
    const SystemTime now = std::chrono::time_point_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now());
    return now + std::chrono::milliseconds(skew_ms.load());
}

void set_clock_skew(std::chrono::milliseconds skew) { skew_ms.store(skew.count()); }

}  // namespace tolvarium
