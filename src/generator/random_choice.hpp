#pragma once
// Random draws for the generators, all from the system generator (secure_random).

#include <cstddef>
#include <cstdint>

namespace tolvarium {

// A uniformly random unsigned 32-bit value.
std::uint32_t random_u32();

// A uniformly random index in [0, bound), without modulo bias (rejection sampling).
// `bound` must be from 1 to 2^32.
std::size_t uniform_index(std::uint64_t bound);

}  // namespace tolvarium
