#pragma once
// The wall clock that command bodies read, handed in so that tests can fix the time.

#include <chrono>
#include <functional>

namespace tolvarium {

using WallTime = std::chrono::system_clock::time_point;
using WallClock = std::function<WallTime()>;

inline WallTime system_wall_time() { return std::chrono::system_clock::now(); }

}  // namespace tolvarium
