#pragma once
// Random bytes from the operating system's generator (through OpenSSL's DRBG, seeded by the OS).

#include <cstdint>
#include <span>
#include <string>

namespace tolvarium {

void fill_random(std::span<std::uint8_t> out);

// `bytes` random bytes as lower-case hex: an unguessable token of 8 x `bytes` bits.
std::string random_hex_token(std::size_t bytes);

}  // namespace tolvarium
