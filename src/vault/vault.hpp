#pragma once
// Vault: the one in-memory owner of the open vault (connection, key, cloud session, sync status,
// unlock back-off). Exactly one exists per process, shared behind one mutex (SharedVault).
//
// Invariants:
// - The vault is unlocked exactly when `key` is present.
// - The key is never written to disk, logged or returned; its bytes are zeroed whenever it is
//   replaced or dropped (SecretKey does this).
// - locked_until and failed_attempts live in memory only.
// - Every method expects the caller to hold the Vault lock; none takes a lock itself.

#include <array>
#include <chrono>
#include <functional>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cloud/auth/cloud_session.hpp"
#include "cloud/sync/sync_status.hpp"
#include "vault/entry.hpp"
#include "vault/entry_columns.hpp"
#include "vault/entry_input.hpp"
#include "vault/entry_rows.hpp"
#include "vault/password_history.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

// One row of the access log, as listed and sent to the front end.
struct AccessLogEntry {
    std::int64_t id = 0;
    std::string event_type;
    std::string detail;
    std::string created_at;  // SQLite's own "YYYY-MM-DD HH:MM:SS"
};

nlohmann::ordered_json to_json(const AccessLogEntry& entry);

// Defined with the TOTP codes and the password health report.
struct TotpCode;
struct HealthReport;

class Vault {
public:
    explicit Vault(Connection connection) : conn(std::move(connection)) {}

    Connection conn;
    std::optional<CloudSession> session;
    SyncStatus sync_status;
    std::optional<std::chrono::system_clock::time_point> locked_until;
    std::uint32_t failed_attempts = 0;
    std::optional<SecretKey> key;

    bool is_locked() const { return !key.has_value(); }
    // The key, or VaultError::locked(): the lock check of every key-needing operation.
    VaultResult<SecretKey> require_key() const;
    // Zeroes the key (if any) and drops it.
    void clear_key();
    // Zeroes any previous key and installs `new_key`.
    void install_key(const SecretKey& new_key);

    // --- database file ---------------------------------------------------------------------
    // Moves the state to the file at `path`; on success the vault is locked and signed out.
    // On failure the state keeps its connection, key and session.
    VaultResult<void> reopen(const std::string& path);

    // --- key verifier ----------------------------------------------------------------------
    // True when the stored verifier decrypts under `candidate` to the verifier text; also true
    // when no verifier (or an empty one) is stored. A verifier that cannot be read answers false.
    bool verify_key(const SecretKey& candidate);
    // True when both settings `salt` and `verifier` exist.
    bool is_initialized();

    // --- settings --------------------------------------------------------------------------
    // Absent for a missing key and for any failure to read.
    std::optional<std::string> get_setting(std::string_view key_name);
    DbResult<void> set_setting(std::string_view key_name, std::string_view value);
    DbResult<void> delete_setting(std::string_view key_name);

    // --- access log ------------------------------------------------------------------------
    // Appends a row, then keeps only the newest 500.
    DbResult<void> insert_access_log(std::string_view event_type, std::string_view detail);
    // insert_access_log with every failure ignored: recording never fails the caller.
    void log_access(std::string_view event_type, std::string_view detail);
    // Newest first, at most `limit` rows (negative: no bound). Unreadable rows are left out;
    // a failure part-way answers the rows read so far.
    DbResult<std::vector<AccessLogEntry>> list_access_log(std::int64_t limit);
    DbResult<void> clear_access_log();

    // --- statements over entries ------------------------------------------------------------
    // One function per SQL statement, connection first (the state's own or the sync pass's
    // second one). Each prepares its statement for the call and finalises it before returning,
    // commits on its own unless the caller holds a transaction, and answers the database error
    // of the first step that fails. Writes by id succeed and change nothing when no row matches.
    // Every time a statement writes is one RFC 3339 "now" per call, the same text in each column.
    //
    // Lists (unless named _strict) follow the list rule: a row that cannot be mapped is left
    // out, a failure while stepping ends the list quietly with what was read; only a statement
    // that cannot be prepared or bound fails.

    // Entries not in the trash, in SQLite's order.
    static DbResult<std::vector<Entry>> select_active_entries(Connection& conn);
    // As select_active_entries, only those whose category equals `category` byte for byte
    // (an empty text is a category too) when one is given.
    static DbResult<std::vector<Entry>> select_active_entries_filtered(Connection& conn,
                                                                       const std::optional<std::string>& category);
    // The same rows, each shown raw to `admit` as it is read; only those it admits are mapped
    // and listed (a search decides on a few columns without building the entries it drops).
    static DbResult<std::vector<Entry>> select_active_entries_filtered(
        Connection& conn, const std::optional<std::string>& category,
        const std::function<bool(const Statement&)>& admit);
    // Every entry, the trash included.
    static DbResult<std::vector<Entry>> select_all_entries(Connection& conn);
    // As select_all_entries, but a failure while stepping is an error instead of a short list
    // (for the plain-field repair, which must not take a partial walk for the whole vault).
    static DbResult<std::vector<Entry>> select_all_entries_strict(Connection& conn);
    // The trash, latest updated_at first.
    static DbResult<std::vector<Entry>> select_trash(Connection& conn);
    // At most `limit` active entries that were used, most recently used first.
    static DbResult<std::vector<Entry>> select_recent_entries(Connection& conn, std::int64_t limit);
    // The eight encrypted columns of every entry (trash included); NULL custom_fields reads "[]",
    // NULL tags and totp_secret read "".
    static DbResult<std::vector<EntrySecrets>> select_entry_secrets(Connection& conn);
    // As select_entry_secrets, but every row or an error: a stepping failure or a row that cannot
    // be read fails the whole read (a re-encryption must not pass over a row).
    static DbResult<std::vector<EntrySecrets>> select_entry_secrets_strict(Connection& conn);
    // Distinct categories of active entries, ordered ignoring ASCII letter case.
    static DbResult<std::vector<std::string>> select_categories(Connection& conn);
    // The stored (encrypted) tags text of each active entry whose tags are not empty, one per row.
    static DbResult<std::vector<std::string>> select_tags(Connection& conn);
    // The stored password_enc / totp_secret of one entry; no row: "Query returned no rows";
    // a NULL or non-text value is an error too.
    static DbResult<std::string> select_password_enc(Connection& conn, std::int64_t entry_id);
    static DbResult<std::string> select_totp_secret(Connection& conn, std::int64_t entry_id);
    // The id of the entry (trash included) with that cloud id; absent is a success.
    static DbResult<std::optional<std::int64_t>> find_entry_id_by_cloud_id(Connection& conn, std::string_view cloud_id);

    // Inserts a new entry (created, updated and client time = now); answers its row id.
    static DbResult<std::int64_t> insert_entry(Connection& conn, const EntryColumns& columns);
    // Rewrites the ten content columns; updated_at = client_updated_at = now, synced_at = NULL.
    static DbResult<void> update_entry_row(Connection& conn, std::int64_t entry_id, const EntryColumns& columns);
    // Moves to / out of the trash; updated_at = client_updated_at = now, synced_at = NULL.
    static DbResult<void> soft_delete_entry(Connection& conn, std::int64_t entry_id);
    static DbResult<void> restore_entry(Connection& conn, std::int64_t entry_id);
    // New category; updated_at = client_updated_at = now, synced_at = NULL.
    static DbResult<void> move_entry_category(Connection& conn, std::int64_t entry_id, std::string_view category);
    // 1 becomes 0, anything else (0, NULL) becomes 1; no time changes.
    static DbResult<void> toggle_favorite(Connection& conn, std::int64_t entry_id);
    // last_used_at = now; nothing else changes.
    static DbResult<void> mark_entry_used(Connection& conn, std::int64_t entry_id);
    // Deletes the entry's history, then the entry (in the trash or not). A failing history delete
    // keeps the entry.
    static DbResult<void> purge_entry(Connection& conn, std::int64_t entry_id);
    // Active entries of category `old_name` (exact text) move to `new_name`; client time = now.
    // Answers the number of rows changed.
    static DbResult<std::uint64_t> update_category_name(Connection& conn, std::string_view old_name,
                                                        std::string_view new_name);
    // Active entries of `category` move to "General"; client time = now. Answers the count.
    static DbResult<std::uint64_t> reassign_category_to_general(Connection& conn, std::string_view category);
    // Deletes the history of every trashed entry, then the trashed entries; answers how many
    // entries went. A failing read of the trashed ids (also part-way) or a failing history delete
    // stops before any entry is deleted. Not atomic.
    static DbResult<std::uint64_t> delete_trashed_entries(Connection& conn);

    // Synchronisation writes.
    // cloud_id = the given one, synced_at = now.
    static DbResult<void> set_cloud_id(Connection& conn, std::int64_t entry_id, std::string_view cloud_id);
    // Into the trash; updated_at = client_updated_at = now; synced_at unchanged.
    static DbResult<void> mark_deleted_from_cloud(Connection& conn, std::int64_t entry_id);
    // A new row received from the cloud; client time = `client_time` or now; answers its id.
    static DbResult<std::int64_t> insert_synced_entry(Connection& conn, std::string_view cloud_id,
                                                      const std::optional<std::string>& client_time,
                                                      const EntryColumns& columns);
    // A row overwritten from the cloud; updated_at = synced_at = now, client time as given or now.
    static DbResult<void> update_synced_entry(Connection& conn, std::int64_t entry_id,
                                              const std::optional<std::string>& client_time,
                                              const EntryColumns& columns);

    // --- statements over the password history ------------------------------------------------
    // Archives a stored (encrypted) password with changed_at = now, then keeps only the entry's
    // 10 newest rows. An empty password writes nothing. Two statements, no transaction.
    static DbResult<void> add_password_history(Connection& conn, std::int64_t entry_id, std::string_view password_enc);
    // The entry's rows, newest first, at most 10 (list rule).
    static DbResult<std::vector<PasswordHistoryItem>> select_password_history(Connection& conn, std::int64_t entry_id);
    // The stored text of the row with both ids; otherwise "Query returned no rows".
    static DbResult<std::string> select_history_password(Connection& conn, std::int64_t history_id,
                                                         std::int64_t entry_id);
    // (id, password_enc) of every row (list rule) / every row or an error.
    static DbResult<std::vector<HistoryPassword>> select_history_passwords(Connection& conn);
    static DbResult<std::vector<HistoryPassword>> select_history_passwords_strict(Connection& conn);
    static DbResult<void> update_history_password(Connection& conn, std::int64_t history_id,
                                                  std::string_view password_enc);

    // --- statements of the master-key lifecycle ----------------------------------------------
    // The six fields the plain-field repair encrypts; no time changes.
    static DbResult<void> update_encrypted_fields(Connection& conn, std::int64_t entry_id, std::string_view title,
                                                  std::string_view username, std::string_view url,
                                                  std::string_view notes, std::string_view custom_fields,
                                                  std::string_view tags);
    // The eight encrypted columns of `secrets.id`, with client_updated_at = `client_time`
    // (RFC 3339, so that the sync sees a valid, newer time); updated_at and synced_at unchanged.
    static DbResult<void> update_reencrypted_entry(Connection& conn, const EntrySecrets& secrets,
                                                   std::string_view client_time);

    // --- entry operations ---------------------------------------------------------------------
    // Each checks the lock first (Locked, "El vault está bloqueado", nothing read or written),
    // turns a database error into Db and a cipher failure it cannot absorb into Crypto.
    // Listed entries have title, username, url, notes, custom_fields and tags decrypted (a field
    // that does not decrypt shows as stored); password_enc and totp_secret stay encrypted.

    // Active entries, SQLite's order, no filter.
    VaultResult<std::vector<Entry>> list_active_entries();
    // Active entries (of `category`, exact text, when given) whose title, username, url, notes or
    // tags contain `search` (both lower-cased with full Unicode case mapping; empty keeps all),
    // sorted stably by lower-cased title in byte order.
    VaultResult<std::vector<Entry>> list_entries(const std::optional<std::string>& category, std::string_view search);
    // At most `limit` used entries, most recently used first.
    VaultResult<std::vector<Entry>> list_recent_entries(std::int64_t limit);
    // The trash, most recently changed first.
    VaultResult<std::vector<Entry>> list_trash();
    // Distinct categories of active entries, ignoring ASCII case in the order.
    VaultResult<std::vector<std::string>> list_categories();
    // Distinct tags of active entries (split at ",", trimmed, empty pieces dropped), byte order.
    VaultResult<std::vector<std::string>> list_tags();
    // Active entries of any kind whose decrypted url equals `url` byte for byte. An empty url
    // answers an empty list at once, without the lock check.
    VaultResult<std::vector<Entry>> find_entries_by_url(std::string_view url);
    // Groups (two or more) of active logins sharing a non-empty url; entries in SQLite's order.
    VaultResult<std::vector<std::vector<Entry>>> find_duplicates_by_url();
    // (id, password) of every active login whose password decrypts to a non-empty text.
    VaultResult<std::vector<std::pair<std::int64_t, std::string>>> list_passwords();
    // The decrypted password field of one entry (trash included); "" for an empty one;
    // no entry: Db "Query returned no rows"; not decryptable: Crypto.
    VaultResult<std::string> get_password(std::int64_t entry_id);
    // Encrypts the input's secret fields and stores a new entry; answers its id.
    VaultResult<std::int64_t> add_entry(const EntryInput& input);
    // Replaces the entry's content. A login input with a password archives the stored password
    // first (failures of that step ignored). An empty totp_secret keeps the stored one; when the
    // stored one cannot be read the update fails (Db) rather than erasing it. An id that matches
    // no entry changes nothing and succeeds.
    VaultResult<void> update_entry(std::int64_t entry_id, const EntryInput& input);
    // Entries changed (active ones only; the trash keeps the old name).
    VaultResult<std::uint64_t> rename_category(std::string_view old_name, std::string_view new_name);
    // Active entries moved to "General".
    VaultResult<std::uint64_t> delete_category(std::string_view name);
    // Entries deleted for good, with their history.
    VaultResult<std::uint64_t> empty_trash();
    // Replaces the whole sync status; no lock check, cannot fail.
    void set_sync_status(SyncStatus status);

    // --- password history operations ----------------------------------------------------------
    // The entry's history (times only), newest first, at most 10.
    VaultResult<std::vector<PasswordHistoryItem>> list_password_history(std::int64_t entry_id);
    // One earlier password in plain text; the history id must belong to the entry
    // (else Db "Query returned no rows"); not decryptable: Crypto.
    VaultResult<std::string> get_history_password(std::int64_t history_id, std::int64_t entry_id);

    // --- TOTP and health ----------------------------------------------------------------------
    // get_totp_secret is defined in totp_secret.cpp; totp_code in totp.cpp and health_report in
    // health_report.cpp, with the TotpCode and HealthReport records.
    // The entry's decrypted TOTP secret, unchanged; "" when it has none or cannot be read;
    // Locked; Crypto when it does not decrypt.
    VaultResult<std::string> get_totp_secret(std::int64_t entry_id);
    // The entry's current code (RFC 6238, SHA-1, 30 s, 6 digits) from the system clock.
    VaultResult<TotpCode> totp_code(std::int64_t entry_id);
    // The same at the instant `now` (an injectable clock).
    VaultResult<TotpCode> totp_code(std::int64_t entry_id, std::chrono::system_clock::time_point now);
    // Weak, old and reused logins among the active ones, ages measured against the system clock.
    VaultResult<HealthReport> health_report(std::int64_t max_age_days);
    // The same with ages measured against `now`.
    VaultResult<HealthReport> health_report(std::int64_t max_age_days, std::chrono::system_clock::time_point now);

    // --- master-key lifecycle -----------------------------------------------------------------
    // Key material of a vault without an account: new salt, key, verifier; leaves it unlocked.
    // AlreadyInitialized when both salt and verifier exist. No entry is read or written.
    VaultResult<void> init(std::string_view master_password);
    // Installs an account's key and session (both handed over; the key is wiped in every case),
    // makes the verifier match the key (writing a placeholder salt when the vault had no salt or
    // no verifier), then runs encrypt_plaintext_fields and answers its result (key and session
    // then stay installed). A failing verifier write installs nothing.
    VaultResult<void> setup_with_key(SecretKey key, CloudSession session);
    // Encrypts, once and all or nothing, the fields of entries still stored in clear. An entry
    // whose probe field (first non-empty of title, username, notes, custom_fields) decrypts, or
    // is ciphertext under another key (canonical Base64 of 28 bytes or more), is left alone; in a
    // plain entry each of title, username, url, notes, custom_fields, tags that is not already
    // ciphertext is encrypted. password_enc and totp_secret are never touched, nor any time.
    // Opens no transaction when nothing needs encrypting.
    VaultResult<void> encrypt_plaintext_fields();
    // Master-password change of a vault without a session: checks the old password against the
    // verifier (WrongPassword), re-encrypts everything under a key from the new password and a
    // new salt in one transaction, and leaves the vault unlocked under the new key.
    // Other "Modo cloud: usa change_master_password_cloud." with a session; Other
    // "Vault no inicializado" without salt.
    VaultResult<void> change_master_password(std::string_view old_password, std::string_view new_password);
    // The same for a vault with a cloud session, keeping the account's salt.
    // Other "No hay sesión cloud activa" without a session.
    VaultResult<void> change_master_password_cloud(std::string_view old_password, std::string_view new_password);
    // Inside the caller's transaction: every encrypted field of every entry and every history
    // password from `old_key` to `new_key`, then salt (when given) and verifier. Stops at the
    // first failure; undoing is the caller's ROLLBACK. A custom_fields of exactly "[]" is plain
    // (left so by the schema upgrade) and is encrypted rather than decrypted.
    VaultResult<void> reencrypt_all(const SecretKey& old_key, const SecretKey& new_key,
                                    const std::optional<std::array<std::uint8_t, 16>>& new_salt,
                                    std::string_view new_verifier);
    // Deletes the password history, every entry and every setting (each statement on its own),
    // then drops key and session. The access log stays.
    VaultResult<void> reset();
};

// The state shared between the dispatcher, the background tasks and the extension bridge.
struct SharedVault {
    explicit SharedVault(Vault v) : vault(std::move(v)) {}
    std::mutex mutex;
    Vault vault;
};

// The fixed text whose encryption under the vault key is the verifier (13 ASCII characters).
inline constexpr std::string_view kVerifierPlaintext = "TOLVARIUM_OK!";

}  // namespace tolvarium
