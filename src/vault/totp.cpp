#include "vault/totp.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

#include "support/base32.hpp"
#include "support/crypto/hmac.hpp"
#include "support/crypto/wipe.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

std::string normalise_secret(std::string_view secret) {
    const icu::UnicodeString input =
        icu::UnicodeString::fromUTF8(icu::StringPiece(secret.data(), secret.size()));
    icu::UnicodeString kept;
    for (int32_t i = 0; i < input.length();) {
        const UChar32 c = input.char32At(i);
        if (!u_hasBinaryProperty(c, UCHAR_WHITE_SPACE)) kept.append(c);
        i += U16_LENGTH(c);
    }
    kept.toUpper(icu::Locale::getRoot());
    std::string text;
    kept.toUTF8String(text);
    return text;
}

}  // namespace

nlohmann::ordered_json to_json(const TotpCode& code) {
    return {{"code", code.code}, {"seconds_remaining", code.seconds_remaining}};
}

std::optional<std::vector<std::uint8_t>> totp_key_from_secret(std::string_view secret) {
    std::string normalised = normalise_secret(secret);
    auto key = base32_decode(normalised);
    wipe(normalised);
    return key;
}

TotpCode totp_code_at(std::span<const std::uint8_t> key, std::uint64_t unix_seconds) {
    std::uint64_t counter = unix_seconds / kTotpStepSeconds;
    std::uint8_t message[8];
    for (int i = 7; i >= 0; --i) {
        message[i] = static_cast<std::uint8_t>(counter & 0xFF);
        counter >>= 8;
    }
    Sha1Digest digest = hmac_sha1(key, message);

    const unsigned offset = digest.back() & 0x0F;
    const std::uint32_t truncated = (static_cast<std::uint32_t>(digest[offset] & 0x7F) << 24) |
                                    (static_cast<std::uint32_t>(digest[offset + 1]) << 16) |
                                    (static_cast<std::uint32_t>(digest[offset + 2]) << 8) |
                                    static_cast<std::uint32_t>(digest[offset + 3]);
    wipe(digest);
    return {fmt::format("{:06d}", truncated % 1000000),
            static_cast<std::uint32_t>(kTotpStepSeconds - unix_seconds % kTotpStepSeconds)};
}

VaultResult<TotpCode> totp_code_for_secret(std::string_view secret, SystemTime now) {
    auto key = totp_key_from_secret(secret);
    if (!key) return std::unexpected(VaultError::other(std::string(kTotpNotBase32)));
    if (key->empty()) return std::unexpected(VaultError::other(std::string(kTotpTooShort)));
    const auto since_epoch = std::chrono::floor<std::chrono::seconds>(now.time_since_epoch()).count();
    if (since_epoch < 0) {
        wipe(*key);
        return std::unexpected(VaultError::other(std::string(kClockBeforeEpoch)));
    }
    TotpCode code = totp_code_at(*key, static_cast<std::uint64_t>(since_epoch));
    wipe(*key);
    return code;
}

VaultResult<TotpCode> Vault::totp_code(std::int64_t entry_id) {
    return totp_code(entry_id, std::chrono::system_clock::now());
}

VaultResult<TotpCode> Vault::totp_code(std::int64_t entry_id, std::chrono::system_clock::time_point now) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto stored = statements::select_totp_secret(conn_, entry_id);
    if (!stored) return std::unexpected(VaultError::from_db_error(stored.error()));
    if (stored->empty()) return std::unexpected(VaultError::other(std::string(kTotpNotConfigured)));
    auto secret = decrypt_field(*stored, *key_);
    if (!secret) return std::unexpected(VaultError::crypto(secret.error()));
    auto code = totp_code_for_secret(*secret, now);
    wipe(*secret);
    return code;
}

}  // namespace tolvarium
