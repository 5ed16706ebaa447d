#pragma once
// The status of the entry synchronisation, held in Vault and answered by get_sync_status.

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace tolvarium {

enum class SyncState { Idle, Syncing, Ok, Error };

const char* sync_state_name(SyncState state);

struct SyncStatus {
    SyncState state = SyncState::Idle;
    std::optional<std::string> last_sync;  // RFC 3339 time of the last good pass
    std::optional<std::string> error;
    // Entries the last recorded pass could not sync (each logged); its `error` then says how many.
    std::uint64_t failed_entries = 0;
    // Entries here that do not open under the vault's key, as the last pass that got as far as
    // reading them counted (unreadable_entry.hpp); a later failed pass keeps the count.
    std::uint64_t unreadable_entries = 0;

    bool operator==(const SyncStatus&) const = default;
};

// {"state": ..., "last_sync": text|null, "error": text|null, "failed_entries": n,
//  "unreadable_entries": n}, in that order.
nlohmann::ordered_json to_json(const SyncStatus& status);

struct SyncStats {
    std::uint64_t uploaded = 0;
    std::uint64_t downloaded = 0;
    std::uint64_t deleted = 0;
    std::uint64_t errors = 0;
    // Local rows the pass wrote (inserted, overwritten, marked deleted); not part of the JSON.
    std::uint64_t local_rows_changed = 0;
    // Local entries that do not open under the key, which the pass left alone; not in the JSON.
    std::uint64_t unreadable = 0;
};

nlohmann::ordered_json to_json(const SyncStats& stats);

}  // namespace tolvarium
