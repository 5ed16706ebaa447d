#pragma once
// Random bytes from the operating system's generator (through OpenSSL's DRBG, seeded by the OS).

#include <cstdint>
#include <span>

namespace tolvarium {

void fill_random(std::span<std::uint8_t> out);

}  // namespace tolvarium
