#include "app/testhost/test_millis.hpp"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tolvarium {

void read_test_millis(const char* name, std::chrono::milliseconds& wait) {
    const char* text = std::getenv(name);
    if (text == nullptr) return;
    std::uint32_t millis = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, millis);
    if (error == std::errc{} && stop == end && stop != text) wait = std::chrono::milliseconds(millis);
}

}  // namespace tolvarium
