#include "app/testhost/oauth_test_timings.hpp"

#include "app/testhost/test_millis.hpp"

namespace tolvarium {

void apply_oauth_test_timings(OAuthTimings& timings) {
    read_test_millis("TOLVARIUM_TEST_OAUTH_AWAIT_MS", timings.await_timeout);
    read_test_millis("TOLVARIUM_TEST_OAUTH_SERVER_WAIT_MS", timings.server_max_wait);
    read_test_millis("TOLVARIUM_TEST_OAUTH_GRACE_MS", timings.shutdown_grace);
}

}  // namespace tolvarium
