#pragma once
// The SQL statements of the vault file: one free function per statement, connection first (the
// open vault's own connection or the sync pass's second one). The Vault's operations are built
// on them; nothing here checks the lock or touches a key, so a caller outside src/vault/ goes
// through a Vault operation instead (the sync pass is the one exception, with its own
// connection).
//
// Each prepares its statement for the call and finalises it before returning, commits on its
// own unless the caller holds a transaction, and answers the database error of the first step
// that fails. Writes by id succeed and change nothing when no row matches. Every time a
// statement writes is one RFC 3339 "now" per call, the same text in each column.
//
// Lists (unless named _strict) follow the list rule: a row that cannot be mapped is left out, a
// failure while stepping ends the list quietly with what was read; only a statement that cannot
// be prepared or bound fails.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry.hpp"
#include "vault/entry_columns.hpp"
#include "vault/entry_rows.hpp"
#include "vault/password_history.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium::statements {

// Entries not in the trash, in SQLite's order.
DbResult<std::vector<Entry>> select_active_entries(Connection& conn);
// As select_active_entries, only those whose category equals `category` byte for byte
// (an empty text is a category too) when one is given.
DbResult<std::vector<Entry>> select_active_entries_filtered(Connection& conn,
                                                            const std::optional<std::string>& category);
// The same rows as listed entries whose texts `texts` holds, with title, username, url, notes,
// custom_fields and tags decrypted by `cipher` as decrypt_entries decrypts them, each row shown
// raw to `admit` (when given) as it is read: only those it admits are mapped and listed (a search
// decides on a few columns without building the entries it drops).
DbResult<std::vector<ListedEntry>> select_listed_entries(Connection& conn, const std::optional<std::string>& category,
                                                         FieldCipher& cipher, TextArena& texts,
                                                         const std::function<bool(const Statement&)>& admit = nullptr);
// Every entry, the trash included.
DbResult<std::vector<Entry>> select_all_entries(Connection& conn);
// As select_all_entries, but a failure while stepping is an error instead of a short list
// (for the plain-field repair, which must not take a partial walk for the whole vault).
DbResult<std::vector<Entry>> select_all_entries_strict(Connection& conn);
// The trash, latest updated_at first.
DbResult<std::vector<Entry>> select_trash(Connection& conn);
// At most `limit` active entries that were used, most recently used first.
DbResult<std::vector<Entry>> select_recent_entries(Connection& conn, std::int64_t limit);
// The eight encrypted columns of every entry (trash included); NULL custom_fields reads "[]",
// NULL tags and totp_secret read "".
DbResult<std::vector<EntrySecrets>> select_entry_secrets(Connection& conn);
// As select_entry_secrets, but every row or an error: a stepping failure or a row that cannot
// be read fails the whole read (a re-encryption must not pass over a row).
DbResult<std::vector<EntrySecrets>> select_entry_secrets_strict(Connection& conn);
// Distinct categories of active entries, ordered ignoring ASCII letter case.
DbResult<std::vector<std::string>> select_categories(Connection& conn);
// The stored (encrypted) tags text of each active entry whose tags are not empty, one per row.
DbResult<std::vector<std::string>> select_tags(Connection& conn);
// The stored password_enc / totp_secret of one entry; no row: "Query returned no rows";
// a NULL or non-text value is an error too.
DbResult<std::string> select_password_enc(Connection& conn, std::int64_t entry_id);
DbResult<std::string> select_totp_secret(Connection& conn, std::int64_t entry_id);
// One entry's row as stored (nothing decrypted), trash included; absent when no row has that id.
DbResult<std::optional<Entry>> select_stored_entry(Connection& conn, std::int64_t entry_id);
// The stored kind of one entry (entry_type, in clear); no row: "Query returned no rows".
DbResult<std::string> select_entry_type(Connection& conn, std::int64_t entry_id);
// The id of the entry (trash included) with that cloud id; absent is a success.
DbResult<std::optional<std::int64_t>> find_entry_id_by_cloud_id(Connection& conn, std::string_view cloud_id);

// Inserts a new entry (created, updated and client time = now); answers its row id.
DbResult<std::int64_t> insert_entry(Connection& conn, const EntryColumns& columns);
// Rewrites the ten content columns; updated_at = client_updated_at = now, synced_at = NULL.
DbResult<void> update_entry_row(Connection& conn, std::int64_t entry_id, const EntryColumns& columns);
// Moves to / out of the trash; updated_at = client_updated_at = now, synced_at = NULL.
DbResult<void> soft_delete_entry(Connection& conn, std::int64_t entry_id);
DbResult<void> restore_entry(Connection& conn, std::int64_t entry_id);
// New category; updated_at = client_updated_at = now, synced_at = NULL.
DbResult<void> move_entry_category(Connection& conn, std::int64_t entry_id, std::string_view category);
// 1 becomes 0, anything else (0, NULL) becomes 1; no time changes.
DbResult<void> toggle_favorite(Connection& conn, std::int64_t entry_id);
// last_used_at = now; nothing else changes.
DbResult<void> mark_entry_used(Connection& conn, std::int64_t entry_id);
// Deletes the entry's history, then the entry (in the trash or not). A failing history delete
// keeps the entry.
DbResult<void> purge_entry(Connection& conn, std::int64_t entry_id);
// Active entries of category `old_name` (exact text) move to `new_name`; client time = now.
// Answers the number of rows changed.
DbResult<std::uint64_t> update_category_name(Connection& conn, std::string_view old_name,
                                             std::string_view new_name);
// Active entries of `category` move to "General"; client time = now. Answers the count.
DbResult<std::uint64_t> reassign_category_to_general(Connection& conn, std::string_view category);
// Deletes the history of every trashed entry, then the trashed entries; answers how many
// entries went. A failing read of the trashed ids (also part-way) or a failing history delete
// stops before any entry is deleted. Not atomic.
DbResult<std::uint64_t> delete_trashed_entries(Connection& conn);

// Synchronisation writes.
// cloud_id = the given one, synced_at = now.
DbResult<void> set_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id);
// Into the trash; updated_at = client_updated_at = now; synced_at unchanged.
DbResult<void> mark_deleted_from_cloud(Connection& conn, std::int64_t entry_id);
// A new row received from the cloud; client time = `client_time` or now; answers its id.
DbResult<std::int64_t> insert_synced_entry(Connection& conn, std::string_view cloud_id,
                                           const std::optional<std::string>& client_time,
                                           const EntryColumns& columns);
// A row overwritten from the cloud; updated_at = synced_at = now, client time as given or now.
DbResult<void> update_synced_entry(Connection& conn, std::int64_t entry_id,
                                   const std::optional<std::string>& client_time,
                                   const EntryColumns& columns);

// --- the password history ---
// Archives a stored (encrypted) password with changed_at = now, then keeps only the entry's
// 10 newest rows. An empty password writes nothing. Two statements, no transaction.
DbResult<void> add_password_history(Connection& conn, std::int64_t entry_id, std::string_view password_enc);
// The entry's rows, newest first, at most 10 (list rule).
DbResult<std::vector<PasswordHistoryItem>> select_password_history(Connection& conn, std::int64_t entry_id);
// The stored text of the row with both ids; otherwise "Query returned no rows".
DbResult<std::string> select_history_password(Connection& conn, std::int64_t history_id,
                                              std::int64_t entry_id);
// (id, password_enc) of every row (list rule) / every row or an error.
DbResult<std::vector<HistoryPassword>> select_history_passwords(Connection& conn);
DbResult<std::vector<HistoryPassword>> select_history_passwords_strict(Connection& conn);
DbResult<void> update_history_password(Connection& conn, std::int64_t history_id,
                                       std::string_view password_enc);

// --- the master-key lifecycle ---
// The six fields the plain-field repair encrypts; no time changes.
DbResult<void> update_encrypted_fields(Connection& conn, std::int64_t entry_id, std::string_view title,
                                       std::string_view username, std::string_view url,
                                       std::string_view notes, std::string_view custom_fields,
                                       std::string_view tags);
// The eight encrypted columns of `secrets.id`, with client_updated_at = `client_time`
// (RFC 3339, so that the sync sees a valid, newer time); updated_at and synced_at unchanged.
DbResult<void> update_reencrypted_entry(Connection& conn, const EntrySecrets& secrets,
                                        std::string_view client_time);

}  // namespace tolvarium::statements
