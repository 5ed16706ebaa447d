#pragma once
// The key derivations of recovery codes (600000 PBKDF2-HMAC-SHA256 rounds each). They take their
// inputs by value, touch neither the Vault state nor its lock, and are meant for the blocking
// pool: making eight codes costs eight derivations, testing a code one per record tried.
// Every derived key is zeroed as soon as its record has been made or tried.

#include <expected>
#include <string>
#include <vector>

#include "cloud/recovery/recovery_entry.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

struct GeneratedRecoveryCodes {
    std::vector<std::string> codes;      // shown to the user once, never stored
    std::vector<RecoveryEntry> entries;  // entries[n] opens with codes[n]
};

inline constexpr std::size_t kRecoveryCodeCount = 8;

// Eight codes, each with the master password wrapped under its code key and a fresh 16-byte
// salt; or the field cipher's error text (then no codes at all).
std::expected<GeneratedRecoveryCodes, std::string> generate_recovery_codes_task(std::string master_password);

struct OpenedRecoveryEntry {
    std::size_t position;  // of the first record the code opened
    std::string master_password;
};

// Tries the entered code on the records in order, passing over a record whose wrap is empty,
// whose salt does not decode or whose wrap does not open; "Código de recuperación incorrecto" when none opens.
std::expected<OpenedRecoveryEntry, std::string> verify_recovery_code_task(std::vector<RecoveryEntry> entries,
                                                                          std::string entered_code);

// The vault key of a typed master password with the salt setting's text (standard padded
// Base64, any decoded length), to check the password against the unlocked key; the Base64
// decoder's message for a salt that does not decode.
std::expected<SecretKey, std::string> derive_vault_key_task(std::string salt_base64, std::string password);

inline constexpr const char* kWrongRecoveryCode = "Código de recuperación incorrecto";

}  // namespace tolvarium
