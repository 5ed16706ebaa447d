#pragma once
// The testhost's way to shorten the periodic sync, so that tests can watch a pass run on its own
// without waiting a minute per cycle. Read from the environment once, before set-up:
//
//   TOLVARIUM_TEST_SYNC_PERIOD_MS   the sleep of background_sync before each cycle
//
// Unset or not a whole number of milliseconds: the program's own period.

#include "app/shell/background_tasks.hpp"

namespace tolvarium {

BackgroundPeriods background_test_periods();

}  // namespace tolvarium
