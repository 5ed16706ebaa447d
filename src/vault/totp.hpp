#pragma once
// One-time codes of an entry's TOTP secret: HMAC-SHA1, 30-second steps from the Unix epoch,
// six digits (RFC 6238 over RFC 4226's dynamic truncation).
//
// A secret is taken as the user typed it: every Unicode white-space character is removed, the
// rest is upper-cased (full Unicode case mapping) and decoded as Base32 with optional padding.
//
// Vault::totp_code (declared in vault.hpp) reads and decrypts an entry's stored secret: Locked,
// Db ("Query returned no rows" for an unknown id), Other kTotpNotConfigured for an entry without
// a secret, Crypto when it does not decrypt, then as totp_code_for_secret. It only reads.

#include <chrono>
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/rfc3339.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

struct TotpCode {
    std::string code;                     // exactly six decimal digits, leading zeros kept
    std::uint32_t seconds_remaining = 0;  // 1 to 30: seconds until the code changes

    bool operator==(const TotpCode&) const = default;
};

// {"code":..,"seconds_remaining":..} in that order.
nlohmann::ordered_json to_json(const TotpCode& code);

inline constexpr std::uint64_t kTotpStepSeconds = 30;
inline constexpr std::string_view kTotpNotConfigured = "Esta entrada no tiene TOTP configurado";
inline constexpr std::string_view kTotpNotBase32 = "Secreto TOTP inválido (no es base32)";
inline constexpr std::string_view kTotpTooShort = "Secreto TOTP inválido (demasiado corto)";
inline constexpr std::string_view kClockBeforeEpoch = "El reloj del sistema marca una hora anterior a 1970";

// The HMAC key of a secret as typed, or nothing when it is not Base32 after normalising.
// A secret of blanks alone gives an empty key (which totp_code_for_secret refuses).
std::optional<std::vector<std::uint8_t>> totp_key_from_secret(std::string_view secret);

// The code of `key` at `unix_seconds` seconds after the epoch.
TotpCode totp_code_at(std::span<const std::uint8_t> key, std::uint64_t unix_seconds);

// The code of a decrypted secret at `now`. Fails with Other kTotpNotBase32, Other kTotpTooShort
// when the secret decodes to no byte at all (blanks, "A", padding alone: a code under an empty
// key would look valid and match no authenticator), or Other kClockBeforeEpoch for an instant
// before 1970.
VaultResult<TotpCode> totp_code_for_secret(std::string_view secret, SystemTime now);

}  // namespace tolvarium
