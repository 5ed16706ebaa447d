#pragma once
// The testhost's waits read from the environment: a variable holding a whole number of
// milliseconds replaces `wait`; one that is unset or holds anything else leaves it as it is.
// Only the testhost reads these; the desktop program never does.

#include <chrono>

namespace tolvarium {

void read_test_millis(const char* name, std::chrono::milliseconds& wait);

}  // namespace tolvarium
