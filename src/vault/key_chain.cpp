#include "vault/key_chain.hpp"

#include <algorithm>

#include "support/base64.hpp"
#include "support/crypto/wipe.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {

std::string seal_previous_key(const SecretKey& previous, const SecretKey& next) {
    std::string plain = base64_encode(previous.bytes());
    auto sealed = encrypt_field(plain, next);
    wipe(plain);
    return sealed ? std::move(*sealed) : std::string();
}

std::optional<SecretKey> open_previous_key(const std::string& sealed, const SecretKey& next) {
    auto plain = decrypt_field(sealed, next);
    if (!plain) return std::nullopt;
    auto bytes = base64_decode(*plain);
    wipe(*plain);
    if (!bytes || bytes->size() != SecretKey::kSize) return std::nullopt;
    SecretKey key(std::span<const std::uint8_t, SecretKey::kSize>(bytes->data(), SecretKey::kSize));
    wipe_bytes(bytes->data(), bytes->size());
    return key;
}

std::vector<SecretKey> walk_key_chain(const SecretKey& newest, long long newest_epoch,
                                      const std::vector<KeyChainLink>& links) {
    std::vector<SecretKey> older;
    SecretKey current = newest;
    for (long long epoch = newest_epoch; epoch > 1; --epoch) {
        const auto link = std::find_if(links.begin(), links.end(), [&](const KeyChainLink& l) { return l.epoch == epoch; });
        if (link == links.end() || !link->previous_key_sealed) break;
        auto previous = open_previous_key(*link->previous_key_sealed, current);
        if (!previous || *previous == current) break;
        current = *previous;
        older.push_back(std::move(*previous));
    }
    return older;
}

}  // namespace tolvarium
