#pragma once
// The tables of a vault file written by the program's first version: entries had none of the
// columns added since (cloud_id, client_updated_at, is_deleted, synced_at, is_favorite,
// entry_type, totp_secret, custom_fields, tags, last_used_at). Run as one batch on an empty file.

namespace tolvarium::testing {

inline constexpr const char* kFirstVersionSchema = R"sql(
    CREATE TABLE settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);
    CREATE TABLE entries (
        id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, username TEXT DEFAULT '',
        password_enc TEXT DEFAULT '', url TEXT DEFAULT '', notes TEXT DEFAULT '',
        category TEXT DEFAULT 'General', created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
        updated_at DATETIME DEFAULT CURRENT_TIMESTAMP);
    CREATE TABLE password_history (id INTEGER PRIMARY KEY AUTOINCREMENT, entry_id INTEGER NOT NULL,
        password_enc TEXT NOT NULL DEFAULT '', changed_at DATETIME DEFAULT CURRENT_TIMESTAMP);
)sql";

}  // namespace tolvarium::testing
