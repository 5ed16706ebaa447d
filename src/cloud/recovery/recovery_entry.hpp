#pragma once
// RecoveryEntry: what the vault keeps of one recovery code, the master password wrapped under a
// key derived from the code; and the list's JSON text, kept in setting `recovery_codes_json` and
// copied to the account's profile on the backend.
//
// The JSON text is a compact array of {"wrap": ..., "salt": ...} objects, in the order the codes
// were made; an empty list is never written (the setting is deleted instead).

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/vault.hpp"

namespace tolvarium {

struct RecoveryEntry {
    std::string wrap;  // encrypt_field of the master password under the code key
    std::string salt;  // standard padded Base64 of 16 random bytes

    bool operator==(const RecoveryEntry&) const = default;
};

// The compact JSON text of `entries` ("wrap" before "salt", no white space).
std::string recovery_entries_json(const std::vector<RecoveryEntry>& entries);

// The list from its JSON text: one array whose elements are objects with the text members
// "wrap" and "salt" (any order, other members ignored) or two-text arrays [wrap, salt]. Anything
// else, a member given twice included, makes the whole text unreadable: none.
std::optional<std::vector<RecoveryEntry>> parse_recovery_entries(std::string_view text);

// The 16 salt bytes of a record; the Base64 decoder's message, or "salt size mismatch".
std::expected<std::vector<std::uint8_t>, std::string> decode_recovery_salt(std::string_view salt);

// Caller holds the Vault lock. The stored list; an absent, empty or unreadable setting is none.
std::vector<RecoveryEntry> load_recovery_entries(Vault& vault);

// Caller holds the Vault lock. Writes the list, or deletes the setting for an empty one; the
// database error's text on failure (the setting then stays as it was).
std::expected<void, std::string> store_recovery_entries(Vault& vault, const std::vector<RecoveryEntry>& entries);

inline constexpr const char* kRecoveryCodesSetting = "recovery_codes_json";

}  // namespace tolvarium
