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

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "cloud/auth/cloud_session.hpp"
#include "cloud/sync/sync_status.hpp"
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
