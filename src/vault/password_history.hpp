#pragma once
// Password history: earlier passwords of a login, kept encrypted exactly as the entry stored
// them, at most the 10 newest per entry. The statements are in vault_statements.hpp and the two
// operations are Vault members (vault.hpp); this header holds the records.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "vault/sqlite.hpp"

namespace tolvarium {

// Rows an entry keeps: the ones with the greatest changed_at.
inline constexpr int kHistoryPerEntry = 10;

// One history row as listed for the front end; the password is not part of it.
struct PasswordHistoryItem {
    std::int64_t id = 0;
    std::int64_t entry_id = 0;
    std::string changed_at;

    bool operator==(const PasswordHistoryItem&) const = default;
};

// {"id", "entry_id", "changed_at"} in that order.
nlohmann::ordered_json to_json(const PasswordHistoryItem& item);

// (id, stored password) of one row, read for re-encryption.
struct HistoryPassword {
    std::int64_t id = 0;
    std::string password_enc;

    bool operator==(const HistoryPassword&) const = default;
};

// By position: 0 and 1 as integers, 2 as text.
DbResult<PasswordHistoryItem> history_item_from_row(const Statement& row);
// By position: 0 as integer, 1 as text.
DbResult<HistoryPassword> history_password_from_row(const Statement& row);

}  // namespace tolvarium
