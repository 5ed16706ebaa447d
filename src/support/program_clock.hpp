#pragma once
// The time the program stamps its writes with: the system clock, shifted by a skew that only the
// testhost sets (to act as a device whose clock is off). Thread-safe.

#include <chrono>

#include "support/rfc3339.hpp"

namespace tolvarium {

SystemTime program_now();

// How far this process's clock is off from the system's (negative: behind). The desktop program
// never sets it.
void set_clock_skew(std::chrono::milliseconds skew);

}  // namespace tolvarium
