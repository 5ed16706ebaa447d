#include "cloud/sync/sync_runners.hpp"

#include <fmt/format.h>

#include <optional>

#include "cloud/account/account.hpp"
#include "cloud/recovery/account_recovery_codes.hpp"
#include "cloud/sync/revision_gate.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "platform/app_handle.hpp"
#include "support/logging.hpp"
#include "support/rfc3339.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

constexpr const char* kLocked = "El vault está bloqueado";
constexpr const char* kNotSignedIn = "No estás conectado a una cuenta cloud";

struct PassInputs {
    SecretKey key;
    std::string user_id;
    std::string db_path;
};

std::string database_path(Vault& vault) { return vault.path(); }

// Key, account id and path of the account `user_id` (any account when none is named), or the
// text of what is missing. A vault that holds another account's session has nothing to give:
// its key and file are not this account's. Caller holds the lock.
std::expected<PassInputs, std::string> copy_inputs(Vault& vault, const std::optional<std::string>& user_id) {
    if (!vault.session() || (user_id && vault.session()->user_id != *user_id)) {
        return std::unexpected(std::string(kNotSignedIn));
    }
    if (vault.is_locked()) return std::unexpected(std::string(kLocked));
    return PassInputs{*vault.require_key(), vault.session()->user_id, database_path(vault)};
}

// The pass stays bound to what it copied: the same account's session, the same key, the same file.
PassLimits bound_to(SharedVault& state, const PassInputs& inputs) {
    PassLimits limits;
    limits.exclusion = &pass_exclusion_of(state);
    limits.bound = [&state, user_id = inputs.user_id, key = inputs.key, path = inputs.db_path] {
        auto vault = state.lock();
        if (!vault->session() || vault->session()->user_id != user_id || vault->is_locked()) return false;
        auto held = vault->require_key();
        return held && *held == key && database_path(*vault) == path;
    };
    return limits;
}

// Tells the open window that the recorded status changed (nothing without a window). Caller must
// not hold the Vault lock: the event goes through the user-interface thread, which may be
// waiting for that lock.
void announce_status() { (void)emit_app_event(kSyncStatusEvent, nullptr); }

// Records Syncing (keeping last_sync, clearing the error) and answers the status it replaced.
SyncStatus record_syncing(SharedVault& state) {
    auto vault = state.lock();
    SyncStatus before = vault->sync_status();
    vault->set_sync_status(SyncStatus{SyncState::Syncing, before.last_sync, std::nullopt, 0, before.unreadable_entries});
    return before;
}

void set_syncing(SharedVault& state) {
    (void)record_syncing(state);
    announce_status();
}

std::string failed_entries_text(std::uint64_t count) {
    return count == 1 ? std::string("1 entrada no se pudo sincronizar")
                      : fmt::format("{} entradas no se pudieron sincronizar", count);
}

// A pass that ended: Ok, or, when some entries could not be synced, Error saying how many (the
// pass itself ran, so last_sync is its end either way).
void record_done(Vault& vault, const SyncStats& stats) {
    if (stats.errors == 0) {
        vault.set_sync_status(SyncStatus{SyncState::Ok, now_rfc3339(), std::nullopt, 0, stats.unreadable});
        return;
    }
    vault.set_sync_status(SyncStatus{SyncState::Error, now_rfc3339(), failed_entries_text(stats.errors), stats.errors,
                                     stats.unreadable});
}

// A pass that did not get to the entries knows nothing new of them: the count stays.
void record_error(Vault& vault, std::string text, bool keep_last_sync) {
    auto last = keep_last_sync ? vault.sync_status().last_sync : std::nullopt;
    const std::uint64_t unreadable = vault.sync_status().unreadable_entries;
    vault.set_sync_status(SyncStatus{SyncState::Error, std::move(last), std::move(text), 0, unreadable});
}

// The open window reads the list (and the status) again when a pass changed local rows, or left
// entries it could not sync, which the status then counts.
void announce_changes(const SyncStats& stats) {
    if (stats.local_rows_changed == 0 && stats.errors == 0) return;
    (void)emit_app_event(kEntriesSyncedEvent, nullptr);
}

// The open window reads again what the account's stamp covers besides its rows (the team list)
// after a pass that ran because another writer moved the stamp.
void announce_account_change(const CloudResult<SyncStats>& stats, const GateOutcome& outcome) {
    if (!stats || outcome.ended_at_gate || !outcome.account_moved) return;
    (void)emit_app_event(kAccountChangedEvent, nullptr);
}

// A pass that ended at the gate read no entry: the count of those that do not open stays as the
// last pass that read them recorded it.
void keep_count_of_a_gated_pass(CloudResult<SyncStats>& stats, const GateOutcome& outcome, std::uint64_t unreadable) {
    if (stats && outcome.ended_at_gate) stats->unreadable = unreadable;
}

// Whether the window would draw `after` otherwise than `before` (the time of the last pass aside,
// which an idle pass moves every period without anything to show for it).
bool shown_otherwise(const SyncStatus& before, const SyncStatus& after) {
    return before.state != after.state || before.error != after.error ||
           before.failed_entries != after.failed_entries || before.unreadable_entries != after.unreadable_entries;
}

// The account of the session held now, or none.
std::optional<std::string> session_account(SharedVault& state) {
    auto vault = state.lock();
    if (!vault->session()) return std::nullopt;
    return vault->session()->user_id;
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
    // The token and the inputs must belong to one account: a sign-in may switch the vault
    // between the two steps.
    const auto account = session_account(state);
    auto token = account_of(state).session_token(state);
    if (!token) return std::unexpected(token.error());
    std::expected<PassInputs, std::string> inputs;
    {
        auto vault = state.lock();
        inputs = copy_inputs(*vault, account);
    }
    if (!inputs) return std::unexpected(inputs.error());
    set_syncing(state);
    const BackendApi& backend = backend_of(state);
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        record_error(*state.lock(), conn.error().text(), true);
        announce_status();
        return std::unexpected(conn.error().text());
    }
    // Asked for by hand, the pass runs whole; what it saw still spares the idle pass after it.
    GateOutcome outcome;
    auto stats = sync_whole_recording_revisions(std::move(*conn), backend, inputs->key, inputs->user_id, *token,
                                                bound_to(state, *inputs), &outcome);
    if (stats) announce_changes(*stats);
    announce_account_change(stats, outcome);
    {
        auto vault = state.lock();
        if (stats) {
            record_done(*vault, *stats);
            track_event(*vault, "sync_complete",
                        {{"uploaded", stats->uploaded}, {"downloaded", stats->downloaded}, {"deleted", stats->deleted}});
        } else {
            record_error(*vault, stats.error().text(), true);
            track_event(*vault, "sync_failed", nlohmann::json::object());
        }
    }
    refresh_account_recovery_codes(backend, state, *token);
    announce_status();
    if (!stats) return std::unexpected(stats.error().text());
    return *stats;
}

void do_sync(SharedVault& state, const BackendApi& backend, const std::string& access_token,
             const std::string& user_id, std::optional<RemoteListing> early) {
    auto log = module_logger("sync");
    std::expected<PassInputs, std::string> inputs;
    {
        auto vault = state.lock();
        if (vault->is_locked()) return;
        inputs = copy_inputs(*vault, user_id);
        if (!inputs) {
            // Another account is open now: this pass has nothing of its own to write into.
            log->warn("Sync inicial error: {}", kPassUnbound);
            return;
        }
    }
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("do_sync: {}", conn.error().text());
        {
            auto vault = state.lock();
            // The sign-in set Syncing before calling; it must not stay there.
            if (vault->sync_status().state == SyncState::Syncing) record_error(*vault, conn.error().text(), false);
        }
        announce_status();
        return;
    }
    GateOutcome outcome;
    auto stats = sync_with_revision_gate(std::move(*conn), backend, inputs->key, user_id, access_token, std::move(early),
                                         bound_to(state, *inputs), &outcome);
    keep_count_of_a_gated_pass(stats, outcome, state.lock()->sync_status().unreadable_entries);
    if (stats) announce_changes(*stats);
    bool own_account = false;
    {
        auto vault = state.lock();
        // A pass that found another account open leaves that account's status alone.
        own_account = vault->session() && vault->session()->user_id == user_id;
        if (stats) {
            log->info("Sync inicial OK: {}", debug_text(*stats));
            if (own_account) record_done(*vault, *stats);
        } else {
            log->warn("Sync inicial error: {}", stats.error().text());
            if (own_account) record_error(*vault, stats.error().text(), false);
        }
    }
    if (own_account) refresh_account_recovery_codes(backend, state, access_token);
    announce_status();
}

void background_sync_cycle(SharedVault& state) {
    {
        auto vault = state.lock();
        if (vault->is_locked() || !vault->session()) return;
    }
    auto log = module_logger("sync");
    const auto account = session_account(state);
    auto token = account_of(state).session_token(state);
    if (!token) {
        log->warn("background_sync: sin token válido: {}", token.error());
        return;
    }
    std::expected<PassInputs, std::string> inputs;
    {
        auto vault = state.lock();
        inputs = copy_inputs(*vault, account);
    }
    if (!inputs) return;
    // Syncing is recorded at once but announced only for a pass that goes past the gate: an idle
    // period whose stamps are unchanged costs the window nothing at all.
    const SyncStatus before = record_syncing(state);
    const BackendApi& backend = backend_of(state);
    auto conn = open_database(inputs->db_path);
    if (!conn) {
        log->error("background_sync: {}", conn.error().text());
        record_error(*state.lock(), conn.error().text(), true);
        announce_status();
        return;
    }
    GateOutcome outcome;
    bool announced_syncing = false;
    outcome.before_pass = [&] {
        announce_status();
        announced_syncing = true;
    };
    auto stats = sync_with_revision_gate(std::move(*conn), backend, inputs->key, inputs->user_id, *token, std::nullopt,
                                         bound_to(state, *inputs), &outcome);
    keep_count_of_a_gated_pass(stats, outcome, before.unreadable_entries);
    if (stats) announce_changes(*stats);
    bool status_moved = false;
    {
        auto vault = state.lock();
        if (stats) {
            log->info("Sync periódico OK: {}", debug_text(*stats));
            record_done(*vault, *stats);
        } else {
            log->warn("Sync periódico error: {}", stats.error().text());
            record_error(*vault, stats.error().text(), true);
        }
        status_moved = shown_otherwise(before, vault->sync_status());
    }
    refresh_account_recovery_codes(backend, state, *token);
    // The count of recovery codes changes only with the account's stamp, which a pass past the
    // gate announces.
    if (announced_syncing || status_moved) announce_status();
    announce_account_change(stats, outcome);
}

}  // namespace tolvarium
