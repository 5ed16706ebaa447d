#pragma once
// One-shot message digests.

#include <array>
#include <cstdint>
#include <span>

namespace tolvarium {

inline constexpr std::size_t kSha1Size = 20;
inline constexpr std::size_t kSha256Size = 32;

using Sha1Digest = std::array<std::uint8_t, kSha1Size>;
using Sha256Digest = std::array<std::uint8_t, kSha256Size>;

// SHA-1 of `data` (FIPS 180-4): for protocols that name it, never for keys.
Sha1Digest sha1(std::span<const std::uint8_t> data);

// SHA-256 of `data` (FIPS 180-4); any length, the empty message included.
Sha256Digest sha256(std::span<const std::uint8_t> data);

}  // namespace tolvarium
