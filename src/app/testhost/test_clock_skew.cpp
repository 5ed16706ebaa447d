#include "app/testhost/test_clock_skew.hpp"

#include <charconv>
#include <cstdlib>
#include <string_view>

#include "support/program_clock.hpp"

namespace tolvarium {

void apply_test_clock_skew() {
    const char* value = std::getenv("TOLVARIUM_TEST_CLOCK_SKEW_MS");
    if (value == nullptr) return;
    const std::string_view text(value);
    long long skew = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), skew);
    if (error != std::errc() || end != text.data() + text.size()) return;
    set_clock_skew(std::chrono::milliseconds(skew));
}

}  // namespace tolvarium
