#pragma once
// The testhost's way to shorten the backend client's time-out, so that tests of replies held
// back past it run in a second or two. Read from the environment once, before set-up, and
// handed on as the client's own setting (backend_timeout.hpp); the desktop program never reads
// it.
//
//   TOLVARIUM_TEST_BACKEND_TIMEOUT_MS   how long one backend request may take
//
// Unset or not a whole number of milliseconds (or 0): the program's own 30 s.

namespace tolvarium {

void apply_backend_test_timeout();

}  // namespace tolvarium
