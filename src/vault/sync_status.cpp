#include "vault/sync_status.hpp"

namespace tolvarium {

const char* sync_state_name(SyncState state) {
    switch (state) {
        case SyncState::Idle: return "Idle";
        case SyncState::Syncing: return "Syncing";
        case SyncState::Ok: return "Ok";
        case SyncState::Error: return "Error";
    }
    return "Idle";
}

nlohmann::ordered_json to_json(const SyncStatus& status) {
    nlohmann::ordered_json out;
    out["state"] = sync_state_name(status.state);
    out["last_sync"] = status.last_sync ? nlohmann::ordered_json(*status.last_sync) : nullptr;
    out["error"] = status.error ? nlohmann::ordered_json(*status.error) : nullptr;
    out["failed_entries"] = status.failed_entries;
    out["unreadable_entries"] = status.unreadable_entries;
    return out;
}

nlohmann::ordered_json to_json(const SyncStats& stats) {
    nlohmann::ordered_json out;
    out["uploaded"] = stats.uploaded;
    out["downloaded"] = stats.downloaded;
    out["deleted"] = stats.deleted;
    out["errors"] = stats.errors;
    return out;
}

}  // namespace tolvarium
