#pragma once
// Which addresses a request that outside input chose (a redirect's target) may connect to: those
// of the public internet only. An address of this machine, of its local networks or of no host
// at all is refused, so that a server elsewhere cannot make the program reach the services only
// this machine or its network can reach (the extension bridge on loopback, a router's page).

#include <string_view>

struct sockaddr;

namespace tolvarium {

// False for: IPv4 0/8 (unspecified, "this network"), 10/8, 100.64/10 (shared), 127/8 (loopback),
// 169.254/16 (link-local), 172.16/12, 192.0.0/24, 192.168/16, 198.18/15 (benchmarking), 224/4
// (multicast) and 240/4 (reserved, broadcast); IPv6 :: (unspecified), ::1 (loopback), fc00::/7
// (unique local), fe80::/10 (link-local), fec0::/10 (old site-local), ff00::/8 (multicast); and
// every IPv6 form that carries an IPv4 address (mapped ::ffff:a.b.c.d, compatible ::a.b.c.d,
// NAT64 64:ff9b::/96, 6to4 2002::/16), judged by the IPv4 address it carries. True otherwise.
// An address family other than IPv4 and IPv6 is refused.
bool is_public_address(const sockaddr& address);

// The same for a numeric address text ("127.0.0.1", "::ffff:10.0.0.1"); false for a text that is
// not one.
bool is_public_address(std::string_view numeric);

}  // namespace tolvarium
