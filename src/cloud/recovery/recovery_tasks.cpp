#include "cloud/recovery/recovery_tasks.hpp"

#include <array>

#include "cloud/recovery/recovery_code.hpp"
#include "support/base64.hpp"
#include "support/crypto/secure_random.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

SecretKey derive_code_key(std::string_view code, std::span<const std::uint8_t> salt) {
    return derive_key_from_salt(normalize_recovery_code(code), salt);
}

}  // namespace

std::expected<GeneratedRecoveryCodes, std::string> generate_recovery_codes_task(std::string master_password) {
    GeneratedRecoveryCodes made;
    for (std::size_t n = 0; n < kRecoveryCodeCount; ++n) {
        std::string code = generate_recovery_code();
        std::array<std::uint8_t, 16> salt{};
        fill_random(salt);
        SecretKey key = derive_code_key(code, salt);
        auto wrap = encrypt_field(master_password, key);
        key.wipe();
        if (!wrap) return std::unexpected(wrap.error());
        made.codes.push_back(std::move(code));
        made.entries.push_back(RecoveryEntry{std::move(*wrap), base64_encode(salt)});
    }
    return made;
}

std::expected<OpenedRecoveryEntry, std::string> verify_recovery_code_task(std::vector<RecoveryEntry> entries,
                                                                          std::string entered_code) {
    for (std::size_t position = 0; position < entries.size(); ++position) {
        // An empty wrap would "decrypt" under any key: it holds no password and opens for no code.
        if (entries[position].wrap.empty()) continue;
        auto salt = decode_recovery_salt(entries[position].salt);
        if (!salt) continue;
        SecretKey key = derive_code_key(entered_code, *salt);
        auto opened = decrypt_field(entries[position].wrap, key);
        key.wipe();
        if (opened) return OpenedRecoveryEntry{position, std::move(*opened)};
    }
    return std::unexpected(std::string(kWrongRecoveryCode));
}

std::expected<SecretKey, std::string> derive_vault_key_task(std::string salt_base64, std::string password) {
    auto salt = base64_decode(salt_base64);
    if (!salt) return std::unexpected(salt.error());
    return derive_key_from_salt(password, *salt);
}

}  // namespace tolvarium
