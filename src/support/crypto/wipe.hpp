#pragma once
// Overwriting memory that held a secret (a key, a password, a decrypted field) before it is
// released, in a way the compiler may not drop as a dead store.

#include <cstddef>
#include <ranges>

namespace tolvarium {

// Zeroes `size` bytes at `data`; nothing when `size` is 0.
void wipe_bytes(void* data, std::size_t size) noexcept;

// Zeroes every element of a contiguous buffer (a string, a vector, an array); its size stays.
template <std::ranges::contiguous_range Buffer>
void wipe(Buffer& buffer) noexcept {
    wipe_bytes(std::ranges::data(buffer), std::ranges::size(buffer) * sizeof(std::ranges::range_value_t<Buffer>));
}

}  // namespace tolvarium
