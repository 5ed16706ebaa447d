#include "cloud/sync/sync_runners.hpp"

#include <mutex>
#include <optional>

#include "cloud/auth/with_session.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/logging.hpp"
#include "support/rfc3339.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

constexpr const char* kLocked = "El vault está bloqueado";

struct PassInputs {
    SecretKey key;
    std::string user_id;
    std::string db_path;
};

std::string database_path(Vault& vault) {
    const char* name = sqlite3_db_filename(vault.conn.handle(), "main");
    return name ? std::string(name) : std::string();
}

// Key, account id and path, or the text of what is missing. Caller holds the lock.
std::expected<PassInputs, std::string> copy_inputs(Vault& vault) {
    if (!vault.session) return std::unexpected(std::string("No estás conectado a una cuenta cloud"));
    if (vault.is_locked()) return std::unexpected(std::string(kLocked));
    return PassInputs{*vault.key, vault.session->user_id, database_path(vault)};
}

void set_syncing(SharedVault& state) {
    std::lock_guard lock(state.mutex);
    state.vault.set_sync_status(SyncStatus{SyncState::Syncing, state.vault.sync_status.last_sync, std::nullopt});
}

void record_ok(Vault& vault) { vault.set_sync_status(SyncStatus{SyncState::Ok, now_rfc3339(), std::nullopt}); }

void record_error(Vault& vault, std::string text, bool keep_last_sync) {
    auto last = keep_last_sync ? vault.sync_status.last_sync : std::nullopt;
    vault.set_sync_status(SyncStatus{SyncState::Error, std::move(last), std::move(text)});
}

}  // namespace

SyncStatus get_sync_status(SharedVault& state) {
    std::lock_guard lock(state.mutex);
    return state.vault.sync_status;
}

std::expected<SyncStats, std::string> trigger_sync(SharedVault& state) {
    {
        std::lock_guard lock(state.mutex);
        if (state.vault.is_locked()) return std::unexpected(std::string(kLocked));
    }
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    std::expected<PassInputs, std::string> inputs;
    {
        std::lock_guard lock(state.mutex);
        inputs = copy_inputs(state.vault);
    }
    if (!inputs) return std::unexpected(inputs.error());
    set_syncing(state);
    const BackendClient client = BackendClient::create();
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        std::lock_guard lock(state.mutex);
        record_error(state.vault, conn.error().text(), true);
        return std::unexpected(conn.error().text());
    }
    auto stats = sync_with_cloud(std::move(*conn), client, inputs->key, inputs->user_id, *token);
    std::lock_guard lock(state.mutex);
    if (!stats) {
        record_error(state.vault, stats.error().text(), true);
        track_event(state.vault, "sync_failed", nlohmann::json::object());
        return std::unexpected(stats.error().text());
    }
    record_ok(state.vault);
    track_event(state.vault, "sync_complete",
                {{"uploaded", stats->uploaded}, {"downloaded", stats->downloaded}, {"deleted", stats->deleted}});
    return *stats;
}

void do_sync(SharedVault& state, const BackendClient& client, const std::string& access_token,
             const std::string& user_id) {
    std::optional<PassInputs> inputs;
    {
        std::lock_guard lock(state.mutex);
        if (state.vault.is_locked()) return;
        inputs = PassInputs{*state.vault.key, user_id, database_path(state.vault)};
    }
    auto log = module_logger("sync");
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("do_sync: {}", conn.error().text());
        std::lock_guard lock(state.mutex);
        // The sign-in set Syncing before calling; it must not stay there.
        if (state.vault.sync_status.state == SyncState::Syncing) record_error(state.vault, conn.error().text(), false);
        return;
    }
    auto stats = sync_with_cloud(std::move(*conn), client, inputs->key, user_id, access_token);
    std::lock_guard lock(state.mutex);
    if (stats) {
        log->info("Sync inicial OK: {}", debug_text(*stats));
        record_ok(state.vault);
    } else {
        log->warn("Sync inicial error: {}", stats.error().text());
        record_error(state.vault, stats.error().text(), false);
    }
}

void background_sync_cycle(SharedVault& state) {
    {
        std::lock_guard lock(state.mutex);
        if (state.vault.is_locked() || !state.vault.session) return;
    }
    auto log = module_logger("sync");
    auto token = with_session(state);
    if (!token) {
        log->warn("background_sync: sin token válido: {}", token.error());
        return;
    }
    std::expected<PassInputs, std::string> inputs;
    {
        std::lock_guard lock(state.mutex);
        inputs = copy_inputs(state.vault);
    }
    if (!inputs) return;
    set_syncing(state);
    const BackendClient client = BackendClient::create();
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("background_sync: {}", conn.error().text());
        std::lock_guard lock(state.mutex);
        record_error(state.vault, conn.error().text(), true);
        return;
    }
    auto stats = sync_with_cloud(std::move(*conn), client, inputs->key, inputs->user_id, *token);
    std::lock_guard lock(state.mutex);
    if (stats) {
        log->info("Sync periódico OK: {}", debug_text(*stats));
        record_ok(state.vault);
    } else {
        log->warn("Sync periódico error: {}", stats.error().text());
        record_error(state.vault, stats.error().text(), true);
    }
}

}  // namespace tolvarium
