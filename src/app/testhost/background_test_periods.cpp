#include "app/testhost/background_test_periods.hpp"

#include "app/testhost/test_millis.hpp"

namespace tolvarium {

BackgroundPeriods background_test_periods() {
    BackgroundPeriods periods;
    read_test_millis("TOLVARIUM_TEST_SYNC_PERIOD_MS", periods.sync);
    return periods;
}

}  // namespace tolvarium
