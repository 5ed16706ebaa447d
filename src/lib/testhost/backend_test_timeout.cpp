/*
 * Sets the backend timeout from a test setting; zero stands for no setting and leaves the timeout
 * alone.
 */
#include "lib/testhost/backend_test_timeout.hpp"

#include "cloud/client/backend_timeout.hpp"
#include "lib/testhost/test_millis.hpp"

namespace tolvarium {

void apply_backend_test_timeout() {
    std::chrono::milliseconds timeout{0};
    read_test_millis("TOLVARIUM_TEST_BACKEND_TIMEOUT_MS", timeout);
    if (timeout.count() > 0) set_backend_timeout(timeout);
}

}  // namespace tolvarium
