#include "vault/key_check.hpp"

#include <string_view>

#include "support/base64.hpp"
#include "support/crypto/constant_time.hpp"
#include "support/crypto/hmac.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {
namespace {

// Changing the label changes every account's value: every device would then take its key for stale.
constexpr std::string_view kKeyCheckLabel = "tolvarium vault key check 1";

}  // namespace

std::string key_check_value(const SecretKey& key) {
    const auto* label = reinterpret_cast<const std::uint8_t*>(kKeyCheckLabel.data());
    auto digest = hmac_sha256(key.bytes(), std::span(label, kKeyCheckLabel.size()));
    std::string value = base64_encode(digest);
    wipe_bytes(digest.data(), digest.size());
    return value;
}

bool key_matches_check(const SecretKey& key, const std::string& value) {
    return constant_time_equal(key_check_value(key), value);
}

}  // namespace tolvarium
