#include "vault/secret_key.hpp"

#include <algorithm>

#include "support/crypto/constant_time.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {

SecretKey::SecretKey(std::span<const std::uint8_t, kSize> bytes) { std::copy(bytes.begin(), bytes.end(), bytes_.begin()); }

SecretKey& SecretKey::operator=(const SecretKey& other) {
    if (this != &other) std::copy(other.bytes_.begin(), other.bytes_.end(), bytes_.begin());
    return *this;
}

SecretKey::SecretKey(SecretKey&& other) noexcept : bytes_(other.bytes_) { other.wipe(); }

SecretKey& SecretKey::operator=(SecretKey&& other) noexcept {
    if (this != &other) {
        bytes_ = other.bytes_;
        other.wipe();
    }
    return *this;
}

void SecretKey::wipe() noexcept { wipe_bytes(bytes_.data(), bytes_.size()); }

bool SecretKey::operator==(const SecretKey& other) const {
    return constant_time_equal(bytes_, other.bytes_);
}

}  // namespace tolvarium
