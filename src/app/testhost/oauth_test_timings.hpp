#pragma once
// The testhost's way to shorten the browser sign-in's waits, so that tests can watch a callback
// server stop by its time-out and an await give up without waiting minutes. Read from the
// environment once, after set-up; the desktop program never reads these.
//
//   TOLVARIUM_TEST_OAUTH_AWAIT_MS        how long cloud_oauth_await waits for the callback
//   TOLVARIUM_TEST_OAUTH_SERVER_WAIT_MS  how long a callback server waits for one
//   TOLVARIUM_TEST_OAUTH_GRACE_MS        how long it serves on after the first callback
//
// A variable that is unset or not a whole number of milliseconds leaves its wait as it is.

#include "cloud/oauth/oauth_shared.hpp"

namespace tolvarium {

void apply_oauth_test_timings(OAuthTimings& timings);

}  // namespace tolvarium
