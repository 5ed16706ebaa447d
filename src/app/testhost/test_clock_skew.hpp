#pragma once
// The testhost's way to act as a device whose clock is off: read from the environment once,
// before set-up; the desktop program never reads it.
//
//   TOLVARIUM_TEST_CLOCK_SKEW_MS   signed whole milliseconds added to every time the program writes
//
// Unset or not a whole number: no skew.

namespace tolvarium {

void apply_test_clock_skew();

}  // namespace tolvarium
