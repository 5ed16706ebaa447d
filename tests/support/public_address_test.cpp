#include "support/http/public_address.hpp"

#include <gtest/gtest.h>

namespace tolvarium {
namespace {

// The rule alone, on address texts: nothing here connects anywhere.
TEST(PublicAddress, OnlyAddressesOfThePublicInternetPass) {
    const std::pair<const char*, bool> cases[] = {
        // loopback, in every form
        {"127.0.0.1", false}, {"127.1.2.3", false}, {"127.255.255.255", false}, {"::1", false},
        {"::ffff:127.0.0.1", false}, {"::127.0.0.1", false}, {"0:0:0:0:0:ffff:7f00:1", false},
        // unspecified and "this network"
        {"0.0.0.0", false}, {"0.1.2.3", false}, {"::", false}, {"::ffff:0.0.0.0", false},
        // private and shared
        {"10.0.0.1", false}, {"172.16.0.1", false}, {"172.31.255.254", false}, {"192.168.1.1", false},
        {"100.64.0.1", false}, {"fc00::1", false}, {"fd12:3456::1", false}, {"::ffff:10.1.2.3", false},
        {"::ffff:192.168.0.10", false}, {"64:ff9b::a00:1", false}, {"2002:c0a8:101::1", false},
        // link-local (the cloud metadata address among them), site-local
        {"169.254.169.254", false}, {"fe80::1", false}, {"febf::1", false}, {"fec0::1", false},
        {"::ffff:169.254.169.254", false},
        // multicast, reserved, broadcast, the others of no host
        {"224.0.0.1", false}, {"239.255.255.250", false}, {"ff02::1", false}, {"240.0.0.1", false},
        {"255.255.255.255", false}, {"192.0.0.8", false}, {"198.18.0.1", false},
        // public
        {"8.8.8.8", true}, {"1.1.1.1", true}, {"172.15.255.255", true}, {"172.32.0.1", true},
        {"100.63.255.255", true}, {"100.128.0.1", true}, {"169.253.0.1", true}, {"192.169.0.1", true},
        {"2001:4860:4860::8888", true}, {"2606:4700::1111", true}, {"::ffff:8.8.8.8", true},
        {"64:ff9b::808:808", true}, {"2002:808:808::1", true},
        // not an address
        {"", false}, {"localhost", false}, {"example.com", false}, {"127.0.0.1:80", false}, {"[::1]", false},
    };
    for (const auto& [address, public_one] : cases) EXPECT_EQ(is_public_address(address), public_one) << address;
}

}  // namespace
}  // namespace tolvarium
