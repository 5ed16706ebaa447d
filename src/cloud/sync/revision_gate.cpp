#include "cloud/sync/revision_gate.hpp"

#include <fmt/format.h>

#include <chrono>
#include <mutex>

#include <nlohmann/json.hpp>

#include "cloud/client/reply_json.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "support/logging.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_check.hpp"
#include "vault/local_revision.hpp"
#include "vault/settings.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kSeenSetting = "sync_revision_seen";
constexpr const char* kMovedElsewhere = "moved_elsewhere";

// What a pass sees before it lists anything, as the record stores it.
std::optional<nlohmann::json> read_revisions(Connection& side, const BackendApi& backend, const SecretKey& key,
                                             const std::string& user_id, const std::string& access_token) {
    auto log = module_logger("sync");
    // A key change still being finished needs the whole pass that brings the rows under the key.
    if (read_key_change_stage(side) != KeyChangeStage::None) return std::nullopt;
    if (auto made = ensure_local_revision(side); !made) {
        log->warn("local revision unavailable: {}", made.error().text());
        return std::nullopt;
    }
    auto local = read_local_revision(side);
    if (!local) {
        log->warn("local revision unreadable: {}", local.error().text());
        return std::nullopt;
    }
    auto remote = read_account_revision(backend, access_token);
    if (!remote) {
        log->info("account revision unreadable, listing everything: {}", remote.error().text());
        return std::nullopt;
    }
    // The key's check value names the key without revealing it: a record made under another key
    // never matches.
    return nlohmann::json{{"account", user_id}, {"key", key_check_value(key)}, {"remote", *remote}, {"local", *local}};
}

std::optional<nlohmann::json> recorded(Connection& side) {
    auto text = read_setting(side, kSeenSetting);
    if (!text) return std::nullopt;
    auto parsed = nlohmann::json::parse(*text, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

}  // namespace

CloudResult<std::string> read_account_revision(const BackendApi& backend, const std::string& access_token) {
    auto reply = backend.account_revision(access_token);
    if (!reply) return std::unexpected(reply.error());
    if (!reply->is_success()) {
        return std::unexpected(CloudError::server(fmt::format("account revision: HTTP {}", reply->status)));
    }
    const auto read = read_reply_list(reply->body);
    if (!read || read->size() > 1) return std::unexpected(CloudError::server("account revision: not a row list"));
    const nlohmann::json& rows = *read;
    if (rows.empty()) return std::string("0");
    const auto& revision = rows[0].is_object() ? rows[0].value("revision", nlohmann::json()) : nlohmann::json();
    if (!revision.is_number_integer()) return std::unexpected(CloudError::server("account revision: no number"));
    return revision.dump();
}

namespace {

enum class WhenUnchanged { Skip, RunWhole };

// A record made since entries keep the revision of their latest change (older records cannot
// tell which entries changed, so they only ever spare a pass when nothing did).
constexpr std::string_view kChangesMark = "changes";

// Above this many rows to read by id, listing the account is the cheaper way to read them.
constexpr std::size_t kMostRowsReadById = kListingPageSize;

// The entries changed since the record's local revision, with their rows' ids and those of the
// entries purged since; none when the record cannot tell or the rows are too many to read by id.
std::optional<PassScope> changed_since(Connection& side, const nlohmann::json& record) {
    if (!record.contains(kChangesMark) || !record["local"].is_number_integer()) return std::nullopt;
    auto ids = entries_changed_since(side, record["local"].get<std::int64_t>());
    if (!ids) return std::nullopt;
    PassScope scope;
    auto cloud_id_of = side.prepare("SELECT cloud_id FROM entries WHERE id = ?1");
    if (!cloud_id_of) return std::nullopt;
    for (const std::int64_t id : *ids) {
        scope.entry_ids.insert(id);
        cloud_id_of->reset();
        if (!cloud_id_of->bind(1, id)) return std::nullopt;
        auto row = cloud_id_of->step();
        if (!row) return std::nullopt;
        if (!*row) continue;  // purged
        if (auto cloud_id = cloud_id_of->column_text(0)) scope.cloud_ids.push_back(std::move(*cloud_id));
    }
    auto purged = purged_cloud_ids(side);
    if (!purged) return std::nullopt;
    for (auto& [cloud_id, purged_at] : *purged) scope.cloud_ids.push_back(std::move(cloud_id));
    if (scope.cloud_ids.size() > kMostRowsReadById) return std::nullopt;
    return scope;
}

// What the next gated pass should compare with: the stamps read before the pass plus the pass's
// own writes when no other writer moved them meanwhile, else the stamps read before the pass (so
// that the next pass looks at whatever else moved them).
nlohmann::json after_the_pass(Connection& side, nlohmann::json seen, const PassWrites& writes) {
    seen[kChangesMark] = true;
    if (!writes.exact) return seen;
    const std::int64_t remote = std::stoll(seen["remote"].get<std::string>());
    seen["remote"] = std::to_string(remote + static_cast<std::int64_t>(writes.remote_rows));
    // Another connection's write between the pass's own and this read shows as a difference.
    if (auto local = read_local_revision(side);
        local && *local == seen["local"].get<std::int64_t>() + writes.local_revisions) {
        seen["local"] = *local;
    }
    return seen;
}

bool same_remote(const nlohmann::json& record, const nlohmann::json& now) {
    for (const char* member : {"account", "key", "remote"}) {
        if (!record.contains(member) || record[member] != now[member]) return false;
    }
    return true;
}

// The pass with the stamps read before it lists; both kinds record them after a complete pass
// alike, so that whichever kind ran last, the next gated pass knows what it saw.
CloudResult<SyncStats> run_recording_revisions(Connection conn, const BackendApi& backend, const SecretKey& key,
                                               const std::string& user_id, const std::string& access_token,
                                               PassLimits limits, WhenUnchanged when_unchanged, GateOutcome* outcome) {
    // The stamps are read, the pass run and its record written in one turn of the vault's passes:
    // a pass that read them while another one was still writing would decide on stamps that are
    // neither before nor after that pass, and its record would make the next passes list again.
    PassExclusion lone;
    PassExclusion& exclusion = limits.exclusion ? *limits.exclusion : lone;
    std::unique_lock turn(exclusion.one_at_a_time, std::defer_lock);
    if (!turn.try_lock_until(limits.deadline)) return std::unexpected(CloudError::message(kPassTimedOut));
    limits.exclusion = nullptr;  // the pass below runs within this turn

    GateOutcome ignored;
    GateOutcome& told = outcome ? *outcome : ignored;
    auto side = Connection::open_existing(conn.path());
    std::optional<nlohmann::json> now;
    if (side) now = read_revisions(*side, backend, key, user_id, access_token);
    std::optional<nlohmann::json> record;
    if (now) record = recorded(*side);
    told.account_moved = !record || !same_remote(*record, *now);
    std::optional<PassScope> scope;
    if (when_unchanged == WhenUnchanged::Skip && !told.account_moved) {
        if ((*record)["local"] == (*now)["local"]) {
            module_logger("sync")->debug("nothing changed since the last complete pass; nothing listed");
            told.ended_at_gate = true;
            return SyncStats{};
        }
        // Only this device changed something: the changed entries' rows are read by id (a
        // counter that went back belongs to another file: everything is looked at).
        if ((*record)["local"].is_number_integer() &&
            (*now)["local"].get<std::int64_t>() > (*record)["local"].get<std::int64_t>()) {
            scope = changed_since(*side, *record);
        }
    }
    if (told.before_pass) told.before_pass();
    // Whatever way the pass ends, a listing taken before it (a sign-in's) may have missed its writes.
    struct EndOfPass {
        PassExclusion& exclusion;
        ~EndOfPass() { exclusion.last_pass_end = std::chrono::steady_clock::now(); }
    } const end_of_pass{exclusion};
    PassWrites writes;
    limits.writes = &writes;
    if (scope) limits.scope = &*scope;
    auto stats = sync_with_cloud(std::move(conn), backend, key, user_id, access_token, std::nullopt, std::move(limits));
    if (stats && stats->errors == 0 && now) {
        nlohmann::json next = after_the_pass(*side, *now, writes);
        // Whether another writer moved the account since the pass before: what readers of the
        // account's other state (its recovery codes) look at, since this pass's own writes
        // change nothing there.
        const auto before = recorded(*side);
        next[kMovedElsewhere] = !(before && same_remote(*before, *now));
        if (auto written = write_setting(*side, kSeenSetting, next.dump()); !written) {
            module_logger("sync")->warn("could not record the pass's revisions: {}", written.error().text());
        }
    }
    return stats;
}

}  // namespace

CloudResult<SyncStats> sync_with_revision_gate(Connection conn, const BackendApi& backend, const SecretKey& key,
                                               const std::string& user_id, const std::string& access_token,
                                               std::optional<RemoteListing> early, PassLimits limits,
                                               GateOutcome* outcome) {
    if (early) {
        return sync_with_cloud(std::move(conn), backend, key, user_id, access_token, std::move(early),
                               std::move(limits));
    }
    return run_recording_revisions(std::move(conn), backend, key, user_id, access_token, std::move(limits),
                                   WhenUnchanged::Skip, outcome);
}

CloudResult<SyncStats> sync_whole_recording_revisions(Connection conn, const BackendApi& backend,
                                                      const SecretKey& key, const std::string& user_id,
                                                      const std::string& access_token, PassLimits limits,
                                                      GateOutcome* outcome) {
    return run_recording_revisions(std::move(conn), backend, key, user_id, access_token, std::move(limits),
                                   WhenUnchanged::RunWhole, outcome);
}

void forget_sync_revisions(Vault& vault) { (void)vault.delete_setting(kSeenSetting); }

std::optional<RecordedAccountRevision> recorded_account_revision(Vault& vault) {
    const auto record = nlohmann::json::parse(vault.get_setting(kSeenSetting).value_or(""), nullptr, false);
    if (!record.is_object() || !record.contains("remote")) return std::nullopt;
    return RecordedAccountRevision{record.dump(), record.value(kMovedElsewhere, true)};
}

}  // namespace tolvarium
