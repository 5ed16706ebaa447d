#pragma once
// Vault: the one in-memory owner of the open vault (connection, key, cloud session, sync status,
// unlock back-off). Exactly one exists per process, shared behind one mutex (SharedVault), and
// reached only through SharedVault::lock().
//
// Invariants (kept by construction: every field is private):
// - The vault is unlocked exactly when the key is present; only install_key, install_key_if_current
//   and clear_key change that, and each keeps the lock-free locked flag (is_locked_flag) in step.
// - The key is never written to disk, logged or returned except as the copy require_key hands to
//   an operation; its bytes are zeroed whenever it is replaced or dropped (SecretKey does this).
// - The key generation changes whenever the key material (settings salt, verifier) is written,
//   the vault is locked or reset, or another file is opened: a key derived from material read
//   under an older generation is never installed (install_key_if_current).
// - locked_until and failed_attempts live in memory only.
// - Every method expects the caller to hold the Vault lock; none takes a lock itself.

#include <array>
#include <atomic>
#include <chrono>
#include <functional>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>
#include <utility>
#include <vector>

#include "vault/cloud_session.hpp"
#include "vault/entry.hpp"
#include "vault/entry_columns.hpp"
#include "vault/entry_input.hpp"
#include "vault/entry_list.hpp"
#include "vault/entry_rows.hpp"
#include "vault/entry_list_rest.hpp"
#include "vault/entry_search_index.hpp"
#include "vault/password_history.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/secret_key.hpp"
#include "vault/sqlite.hpp"
#include "vault/sync_status.hpp"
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

// A snapshot of the key generation, taken under the Vault lock together with the key material
// (salt, verifier) a derivation starts from.
struct KeyTicket {
    std::uint64_t generation = 0;
};

// State that higher layers keep for exactly the life of one vault state and that the Vault lock
// does not guard (the signed-in account's, cloud/account/account.hpp; the sync passes'; the
// telemetry sender): one object of each type, built on first use and destroyed with the vault
// state. Takes no Vault lock, so it may be reached with or without it held. A type's constructor
// must not reach these attachments itself (it runs under their own mutex).
class VaultAttachments {
public:
    template <class T>
    T& get() {
        std::lock_guard lock(mutex_);
        std::shared_ptr<void>& slot = slots_[std::type_index(typeid(T))];
        if (!slot) slot = std::make_shared<T>();
        return *static_cast<T*>(slot.get());
    }

private:
    std::mutex mutex_;
    std::map<std::type_index, std::shared_ptr<void>> slots_;
};

class Vault {
public:
    using TimePoint = std::chrono::system_clock::time_point;

    explicit Vault(Connection connection) : conn_(std::move(connection)) {}

    // --- key and lock state ----------------------------------------------------------------
    bool is_locked() const { return !key_.has_value(); }
    // The key, or VaultError::locked(): the lock check of every key-needing operation.
    VaultResult<SecretKey> require_key() const;
    // Zeroes the key (if any) and drops it: the vault is locked. A new key generation starts,
    // so no derivation begun before this call can install its key afterwards. Locking an
    // unlocked vault tells the lock listener.
    void clear_key();
    // The one process-wide function told, under the Vault lock, each time an unlocked vault is
    // locked (so it must only hand work on): what shows decrypted data drops it then.
    static void set_lock_listener(std::function<void()> listener);
    // Zeroes any previous key and installs `new_key`, for a caller that derived it under the
    // lock it still holds (set-up, master-password change, an account's key).
    void install_key(const SecretKey& new_key);

    // The derive-without-the-lock protocol, the one way any unlock path (master password,
    // restored session, cloud sign-in) installs a key it derived while the lock was released:
    //   1. under the lock: read salt and verifier, take `key_ticket()`;
    //   2. release the lock and derive;
    //   3. under the lock again: `install_key_if_current(key, ticket)`.
    // It installs the key and answers true only when nothing changed the key material or locked
    // the vault since the ticket was taken; otherwise it installs nothing and answers false, and
    // the caller answers as for a stale (wrong) attempt. A concurrent unlock that installed the
    // same key does not make a ticket stale.
    KeyTicket key_ticket() const { return KeyTicket{key_generation_}; }
    bool install_key_if_current(const SecretKey& new_key, KeyTicket ticket);
    // The same check alone, for a path whose install step is setup_with_key (a restored cloud
    // session): call it under the same holding of the lock as the install.
    bool is_current(KeyTicket ticket) const { return ticket.generation == key_generation_; }
    // The locked state read without the Vault lock (an atomic flag kept by the three key
    // operations above), for callers that must not wait behind a long command.
    bool is_locked_flag() const { return !unlocked_flag_.get(); }

    // --- cloud session -----------------------------------------------------------------------
    const std::optional<CloudSession>& session() const { return session_; }
    void set_session(CloudSession session) { session_ = std::move(session); }
    void clear_session() { session_.reset(); }

    // --- sync status -------------------------------------------------------------------------
    const SyncStatus& sync_status() const { return sync_status_; }
    // Replaces the whole sync status; no lock check, cannot fail.
    void set_sync_status(SyncStatus status);

    // --- unlock back-off (kept by vault/unlock_backoff.hpp) -------------------------------
    std::uint32_t failed_attempts() const { return failed_attempts_; }
    const std::optional<TimePoint>& locked_until() const { return locked_until_; }
    void set_backoff(std::uint32_t failed_attempts, std::optional<TimePoint> locked_until) {
        failed_attempts_ = failed_attempts;
        locked_until_ = locked_until;
    }

    // --- the connection ----------------------------------------------------------------------
    // For the statement functions (vault_statements.hpp) of the vault's own operations, a sync
    // pass and tests; a command goes through an operation with its lock check instead.
    Connection& connection() { return conn_; }
    // The searched texts of the whole list last read (entry_search_index.hpp); emptied by
    // clear_key, so by every lock and every reopening.
    EntrySearchIndex& search_index() { return search_index_; }
    // The rests of list reads a page takes in two parts (entry_list_rest.hpp); emptied by
    // clear_key, as the search index.
    EntryListRests& list_rests() { return list_rests_; }
    // The vault file's path; empty when the vault is held in memory.
    std::string path() const { return conn_.path(); }

    // --- the vault state's attachments ------------------------------------------------------
    // Those of the SharedVault holding this Vault, for code handed the Vault under its lock (the
    // telemetry of a command); none for a Vault that no SharedVault holds.
    VaultAttachments* attachments() const { return attachments_.get(); }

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
    VaultResult<EntryList> list_entries(const std::optional<std::string>& category, std::string_view search);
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
    // Replaces the entry's content. The stored password field is archived first (failures of that
    // step ignored) when the input replaces it by another text, whatever the kinds, so that a new
    // password, an emptied one or a kind change keeps it, and a save that leaves it as it was adds
    // nothing to the history. An empty totp_secret keeps the stored one; when the
    // stored one cannot be read the update fails (Db) rather than erasing it. An id that matches
    // no entry changes nothing and succeeds.
    VaultResult<void> update_entry(std::int64_t entry_id, const EntryInput& input);
    // The six single-entry changes, each one statement after the lock check; an id that matches
    // no entry changes nothing and succeeds.
    // Moves the entry to the trash.
    VaultResult<void> delete_entry(std::int64_t entry_id);
    // Takes the entry out of the trash.
    VaultResult<void> restore_entry(std::int64_t entry_id);
    // Deletes the entry (in the trash or not) and its history for good.
    VaultResult<void> purge_entry(std::int64_t entry_id);
    // Gives the entry another category (any text).
    VaultResult<void> move_entry_category(std::int64_t entry_id, std::string_view category);
    // Flips the favourite mark.
    VaultResult<void> toggle_favorite(std::int64_t entry_id);
    // Stamps the entry's last use.
    VaultResult<void> mark_entry_used(std::int64_t entry_id);
    // Entries changed (active ones only; the trash keeps the old name).
    VaultResult<std::uint64_t> rename_category(std::string_view old_name, std::string_view new_name);
    // Active entries moved to "General".
    VaultResult<std::uint64_t> delete_category(std::string_view name);
    // Entries deleted for good, with their history.
    VaultResult<std::uint64_t> empty_trash();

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
    // Encrypts, once and all or nothing, the fields of entries still stored in clear. Each of
    // title, username, url, notes, custom_fields and tags is judged on its own: one that decrypts
    // under the key is ciphertext; one that cannot be ciphertext (not canonical Base64 of 28 bytes
    // or more) is plain. An entry holding a plain field has every field that does not decrypt
    // encrypted, whatever it looks like; one with no plain field is left alone (its unreadable
    // fields were sealed under another key). password_enc and totp_secret are never touched, nor any time.
    // Opens no transaction when nothing needs encrypting.
    VaultResult<void> encrypt_plaintext_fields();
    // Master-password change of a vault without a session: checks the old password against the
    // verifier (WrongPassword), re-encrypts everything under a key from the new password and a
    // new salt in one transaction, and leaves the vault unlocked under the new key.
    // Other "Modo cloud: usa change_master_password_cloud." with a session; Other
    // "Vault no inicializado" without salt.
    VaultResult<void> change_master_password(std::string_view old_password, std::string_view new_password);
    // The same for a vault with a cloud session, keeping the account's salt, every entry's client
    // time, and moving the change's journal with `journal` inside the same transaction.
    // Other "No hay sesión cloud activa" without a session.
    VaultResult<void> change_master_password_cloud(std::string_view old_password, std::string_view new_password,
                                                   const KeyChangeJournalStep& journal);
    // Inside the caller's transaction: every encrypted field of every entry and every history
    // password from `old_key` to `new_key`, then salt (when given) and verifier. Stops at the
    // first failure, which names the entry (or history row) by id; undoing is the caller's
    // ROLLBACK. The values stored in clear on purpose (stored_field.hpp) are sealed as they are.
    VaultResult<void> reencrypt_all(const SecretKey& old_key, const SecretKey& new_key,
                                    const std::optional<std::array<std::uint8_t, 16>>& new_salt,
                                    std::string_view new_verifier);
    // Deletes the password history, every entry and every setting (each statement on its own),
    // then drops key and session. The access log stays.
    VaultResult<void> reset();

private:
    // A bool that moves with the Vault (std::atomic does not move).
    class AtomicFlag {
    public:
        AtomicFlag() = default;
        AtomicFlag(AtomicFlag&& other) noexcept : value_(other.get()) {}
        AtomicFlag& operator=(AtomicFlag&& other) noexcept {
            set(other.get());
            return *this;
        }
        bool get() const { return value_.load(std::memory_order_acquire); }
        void set(bool value) { value_.store(value, std::memory_order_release); }

    private:
        std::atomic<bool> value_{false};
    };

    // The link to the holder's attachments. It stays with the Vault object it was set on: a
    // Vault moved into or out of it neither brings nor takes one.
    class AttachmentsLink {
    public:
        AttachmentsLink() = default;
        AttachmentsLink(AttachmentsLink&&) noexcept {}
        AttachmentsLink& operator=(AttachmentsLink&&) noexcept { return *this; }
        VaultAttachments* get() const { return to_; }
        void set(VaultAttachments* to) { to_ = to; }

    private:
        VaultAttachments* to_ = nullptr;
    };

    // Starts a new key generation: tickets taken before no longer install.
    void retire_key_tickets() { ++key_generation_; }

    Connection conn_;
    EntrySearchIndex search_index_;
    EntryListRests list_rests_;
    std::optional<CloudSession> session_;
    SyncStatus sync_status_;
    std::optional<TimePoint> locked_until_;
    std::uint32_t failed_attempts_ = 0;
    std::optional<SecretKey> key_;
    std::uint64_t key_generation_ = 0;
    AtomicFlag unlocked_flag_;
    AttachmentsLink attachments_;

    friend class SharedVault;
    friend class VaultInspection;  // tests only: the key's memory after a wipe
};

// The state shared between the dispatcher, the background tasks and the extension bridge: the
// Vault behind its one mutex. lock() is the only way to the Vault.
class SharedVault {
public:
    // Holds the Vault lock for its life and gives the Vault through -> and *.
    class Guard {
    public:
        Vault* operator->() const { return vault_; }
        Vault& operator*() const { return *vault_; }

    private:
        friend class SharedVault;
        Guard(std::mutex& mutex, Vault& vault) : lock_(mutex), vault_(&vault) {}
        std::unique_lock<std::mutex> lock_;
        Vault* vault_;
    };

    explicit SharedVault(Vault vault) : vault_(std::move(vault)) { vault_.attachments_.set(&attachments_); }
    SharedVault(const SharedVault&) = delete;
    SharedVault& operator=(const SharedVault&) = delete;

    // Waits for the Vault lock.
    [[nodiscard]] Guard lock() { return Guard(mutex_, vault_); }

    // The locked state without waiting for the Vault lock (for /api/status, which must answer
    // through a long import).
    bool is_locked_without_waiting() const { return vault_.is_locked_flag(); }

    // This vault state's one T (VaultAttachments): built on first use, destroyed with this object.
    template <class T>
    T& attached() { return attachments_.get<T>(); }

private:
    std::mutex mutex_;
    Vault vault_;
    VaultAttachments attachments_;  // destroyed before vault_

    friend class VaultInspection;  // tests only
};

// The fixed text whose encryption under the vault key is the verifier (13 ASCII characters).
inline constexpr std::string_view kVerifierPlaintext = "TOLVARIUM_OK!";

}  // namespace tolvarium
