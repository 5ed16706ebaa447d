#include "generator/random_choice.hpp"

#include <array>
#include <cstring>

#include "support/crypto/secure_random.hpp"

namespace tolvarium {

std::uint32_t random_u32() {
    std::array<std::uint8_t, 4> bytes{};
    fill_random(bytes);
    std::uint32_t value = 0;
    std::memcpy(&value, bytes.data(), bytes.size());
    return value;
}

std::size_t uniform_index(std::uint64_t bound) {
    constexpr std::uint64_t kRange = std::uint64_t{1} << 32;
    // The largest multiple of `bound` that fits in the 32-bit range: values at or above it would
    // make the low remainders more likely, so they are drawn again.
    const std::uint64_t accept_below = kRange - kRange % bound;
    for (;;) {
        const std::uint64_t value = random_u32();
        if (value < accept_below) return static_cast<std::size_t>(value % bound);
    }
}

}  // namespace tolvarium
