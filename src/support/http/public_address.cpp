#include "support/http/public_address.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <string>

namespace tolvarium {
namespace {

// The IPv4 address in host order.
bool is_public_ipv4(std::uint32_t a) {
    const auto within = [a](std::uint32_t network, int bits) {
        const std::uint32_t mask = bits == 0 ? 0 : ~std::uint32_t{0} << (32 - bits);
        return (a & mask) == network;
    };
    return !(within(0x00000000, 8) || within(0x0A000000, 8) || within(0x64400000, 10) || within(0x7F000000, 8) ||
             within(0xA9FE0000, 16) || within(0xAC100000, 12) || within(0xC0000000, 24) || within(0xC0A80000, 16) ||
             within(0xC6120000, 15) || within(0xE0000000, 4) || within(0xF0000000, 4));
}

std::uint32_t ipv4_at(const std::uint8_t* bytes) {
    return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 | bytes[3];
}

bool is_public_ipv6(const std::array<std::uint8_t, 16>& b) {
    const auto zeros = [&b](int from, int to) {
        for (int i = from; i < to; ++i) {
            if (b[i] != 0) return false;
        }
        return true;
    };
    // Forms that carry an IPv4 address: what is reached is that address.
    if (zeros(0, 10) && b[10] == 0xFF && b[11] == 0xFF) return is_public_ipv4(ipv4_at(&b[12]));  // mapped
    if (zeros(0, 12)) return is_public_ipv4(ipv4_at(&b[12]));  // compatible, :: and ::1 among them
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B && zeros(4, 12)) {
        return is_public_ipv4(ipv4_at(&b[12]));  // NAT64
    }
    if (b[0] == 0x20 && b[1] == 0x02) return is_public_ipv4(ipv4_at(&b[2]));  // 6to4
    if ((b[0] & 0xFE) == 0xFC) return false;                                  // unique local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0x80) return false;                  // link-local
    if (b[0] == 0xFE && (b[1] & 0xC0) == 0xC0) return false;                  // site-local
    if (b[0] == 0xFF) return false;                                           // multicast
    return true;
}

}  // namespace

bool is_public_address(const sockaddr& address) {
    if (address.sa_family == AF_INET) {
        const auto& in = reinterpret_cast<const sockaddr_in&>(address);
        return is_public_ipv4(ntohl(in.sin_addr.s_addr));
    }
    if (address.sa_family == AF_INET6) {
        const auto& in6 = reinterpret_cast<const sockaddr_in6&>(address);
        std::array<std::uint8_t, 16> bytes;
        for (int i = 0; i < 16; ++i) bytes[i] = in6.sin6_addr.s6_addr[i];
        return is_public_ipv6(bytes);
    }
    return false;
}

bool is_public_address(std::string_view numeric) {
    const std::string text(numeric);
    sockaddr_in in{};
    if (::inet_pton(AF_INET, text.c_str(), &in.sin_addr) == 1) {
        in.sin_family = AF_INET;
        return is_public_address(reinterpret_cast<const sockaddr&>(in));
    }
    sockaddr_in6 in6{};
    if (::inet_pton(AF_INET6, text.c_str(), &in6.sin6_addr) == 1) {
        in6.sin6_family = AF_INET6;
        return is_public_address(reinterpret_cast<const sockaddr&>(in6));
    }
    return false;
}

}  // namespace tolvarium
