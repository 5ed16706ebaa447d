#include "cloud/sync/sync_runners.hpp"

#include <mutex>
#include <optional>

#include "cloud/auth/with_session.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/logging.hpp"
#include "support/rfc3339.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

constexpr const char* kLocked = "El vault está bloqueado";

struct PassInputs {
    SecretKey key;
    std::string user_id;
    std::string db_path;
};

std::string database_path(Vault& vault) {
    const char* name = sqlite3_db_filename(vault.connection().handle(), "main");
    return name ? std::string(name) : std::string();
}

// Key, account id and path, or the text of what is missing. Caller holds the lock.
std::expected<PassInputs, std::string> copy_inputs(Vault& vault) {
    if (!vault.session()) return std::unexpected(std::string("No estás conectado a una cuenta cloud"));
    if (vault.is_locked()) return std::unexpected(std::string(kLocked));
    return PassInputs{*vault.require_key(), vault.session()->user_id, database_path(vault)};
}

void set_syncing(SharedVault& state) {
    auto vault = state.lock();
    vault->set_sync_status(SyncStatus{SyncState::Syncing, vault->sync_status().last_sync, std::nullopt});
}

void record_ok(Vault& vault) { vault.set_sync_status(SyncStatus{SyncState::Ok, now_rfc3339(), std::nullopt}); }

void record_error(Vault& vault, std::string text, bool keep_last_sync) {
    auto last = keep_last_sync ? vault.sync_status().last_sync : std::nullopt;
    vault.set_sync_status(SyncStatus{SyncState::Error, std::move(last), std::move(text)});
}

}  // namespace

SyncStatus get_sync_status(SharedVault& state) {
    auto vault = state.lock();
    return vault->sync_status();
}

std::expected<SyncStats, std::string> trigger_sync(SharedVault& state) {
    {
        auto vault = state.lock();
        if (vault->is_locked()) return std::unexpected(std::string(kLocked));
    }
    auto token = with_session(state);
    if (!token) return std::unexpected(token.error());
    std::expected<PassInputs, std::string> inputs;
    {
        auto vault = state.lock();
        inputs = copy_inputs(*vault);
    }
    if (!inputs) return std::unexpected(inputs.error());
    set_syncing(state);
    const BackendClient client = BackendClient::create();
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        auto vault = state.lock();
        record_error(*vault, conn.error().text(), true);
        return std::unexpected(conn.error().text());
    }
    auto stats = sync_with_cloud(std::move(*conn), client, inputs->key, inputs->user_id, *token);
    auto vault = state.lock();
    if (!stats) {
        record_error(*vault, stats.error().text(), true);
        track_event(*vault, "sync_failed", nlohmann::json::object());
        return std::unexpected(stats.error().text());
    }
    record_ok(*vault);
    track_event(*vault, "sync_complete",
                {{"uploaded", stats->uploaded}, {"downloaded", stats->downloaded}, {"deleted", stats->deleted}});
    return *stats;
}

void do_sync(SharedVault& state, const BackendClient& client, const std::string& access_token,
             const std::string& user_id, std::optional<RemoteListing> early) {
    std::optional<PassInputs> inputs;
    {
        auto vault = state.lock();
        if (vault->is_locked()) return;
        inputs = PassInputs{*vault->require_key(), user_id, database_path(*vault)};
    }
    auto log = module_logger("sync");
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("do_sync: {}", conn.error().text());
        auto vault = state.lock();
        // The sign-in set Syncing before calling; it must not stay there.
        if (vault->sync_status().state == SyncState::Syncing) record_error(*vault, conn.error().text(), false);
        return;
    }
    auto stats = sync_with_revision_gate(std::move(*conn), client, inputs->key, user_id, access_token, std::move(early));
    auto vault = state.lock();
    if (stats) {
        log->info("Sync inicial OK: {}", debug_text(*stats));
        record_ok(*vault);
    } else {
        log->warn("Sync inicial error: {}", stats.error().text());
        record_error(*vault, stats.error().text(), false);
    }
}

void background_sync_cycle(SharedVault& state) {
    {
        auto vault = state.lock();
        if (vault->is_locked() || !vault->session()) return;
    }
    auto log = module_logger("sync");
    auto token = with_session(state);
    if (!token) {
        log->warn("background_sync: sin token válido: {}", token.error());
        return;
    }
    std::expected<PassInputs, std::string> inputs;
    {
        auto vault = state.lock();
        inputs = copy_inputs(*vault);
    }
    if (!inputs) return;
    set_syncing(state);
    const BackendClient client = BackendClient::create();
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("background_sync: {}", conn.error().text());
        auto vault = state.lock();
        record_error(*vault, conn.error().text(), true);
        return;
    }
    auto stats = sync_with_revision_gate(std::move(*conn), client, inputs->key, inputs->user_id, *token);
    auto vault = state.lock();
    if (stats) {
        log->info("Sync periódico OK: {}", debug_text(*stats));
        record_ok(*vault);
    } else {
        log->warn("Sync periódico error: {}", stats.error().text());
        record_error(*vault, stats.error().text(), true);
    }
}

}  // namespace tolvarium
