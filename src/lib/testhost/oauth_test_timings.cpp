/*
 * Lets environment variables replace the OAuth waits one by one, each keeping its present value
 * unless its variable holds a usable number.
 */
#include "lib/testhost/oauth_test_timings.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tolvarium {
namespace {

void read_millis(const char* name, std::chrono::milliseconds& wait) {
    const char* text = std::getenv(name);
    if (text == nullptr) return;
    std::uint32_t millis = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, millis);
    // The whole text must be digits that fit 32 bits: 250 gives 250 ms, while 250ms, -5 or an
    // empty text leave the wait unchanged.
    if (error == std::errc{} && stop == end && stop != text) wait = std::chrono::milliseconds(millis);
}

}  // namespace

void apply_oauth_test_timings(OAuthTimings& timings) {
    read_millis("TOLVARIUM_TEST_OAUTH_AWAIT_MS", timings.await_timeout);
    read_millis("TOLVARIUM_TEST_OAUTH_SERVER_WAIT_MS", timings.server_max_wait);
    read_millis("TOLVARIUM_TEST_OAUTH_GRACE_MS", timings.shutdown_grace);
}

}  // namespace tolvarium
