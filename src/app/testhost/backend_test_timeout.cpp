#include "app/testhost/backend_test_timeout.hpp"

#include <cstdlib>
#include <string>

#include "cloud/client/backend_timeout.hpp"
#include "app/testhost/test_millis.hpp"

namespace tolvarium {

void apply_backend_test_timeout() {
    std::chrono::milliseconds timeout{0};
    read_test_millis("TOLVARIUM_TEST_BACKEND_TIMEOUT_MS", timeout);
    // Set before any thread starts; every client the testhost builds then reads it.
    if (timeout.count() > 0) ::setenv(kBackendTimeoutVariable, std::to_string(timeout.count()).c_str(), 1);
}

}  // namespace tolvarium
