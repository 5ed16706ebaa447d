#include "cloud/sync/sync_pass.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/download_steps.hpp"
#include "cloud/sync/losing_secret.hpp"
#include "cloud/sync/new_rows_upload.hpp"
#include "cloud/sync/older_key_rows.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/logging.hpp"
#include "support/rfc3339.hpp"
#include "vault/unreadable_entry.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

// Stamps the end of a pass, on every way out. Construct with the exclusion held; it is still
// held when this is destroyed.
class PassRunning {
public:
    explicit PassRunning(PassExclusion& exclusion) : exclusion_(exclusion) {}
    ~PassRunning() { exclusion_.last_pass_end = std::chrono::steady_clock::now(); }
    PassRunning(const PassRunning&) = delete;
    PassRunning& operator=(const PassRunning&) = delete;

    // True when a listing asked for at `asked_at` cannot have missed another pass's writes: every
    // pass of this exclusion ended before it was asked for.
    bool none_since(std::chrono::steady_clock::time_point asked_at) const {
        return asked_at > exclusion_.last_pass_end;
    }

private:
    PassExclusion& exclusion_;
};

bool past(const PassLimits& limits) { return std::chrono::steady_clock::now() >= limits.deadline; }

CloudError unbound() { return CloudError::message(kPassUnbound); }

class Pass {
public:
    Pass(Connection conn, const BackendApi& backend, const SecretKey& key, const std::string& user_id,
         const std::string& token, const PassLimits& limits, PassKeyGate gate)
        : conn_(std::move(conn)), backend_(backend), user_id_(user_id), token_(token), limits_(limits),
          cipher_(key), log_(module_logger("sync")), gate_(gate) {}

    CloudResult<SyncStats> run(std::vector<CloudEntry> remote) {
        auto snapshot = statements::select_all_entries(conn_);
        if (!snapshot) return std::unexpected(CloudError::db(snapshot.error().text()));
        PassContext context{.scope = limits_.scope, .rekeying = gate_.rekeying};
        if (auto asked = recheck_unlisted(*snapshot, remote, context); !asked) return std::unexpected(asked.error());
        if (auto purged = purged_cloud_ids(conn_)) context.purge_records = std::move(*purged);
        context.row_opens = [this](const CloudEntry& row) { return remote_row_opens(row, cipher_); };
        for (const Entry& e : *snapshot) {
            if (!entry_opens_under(e, cipher_)) context.unreadable.insert(e.id);
        }
        stats_.unreadable = context.unreadable.size();
        const SyncPlan plan = plan_sync_pass(*snapshot, remote, context);

        for (const SyncStep& step : plan.before) (void)forget_purged_cloud_id(conn_, step.cloud_id);
        if (!still_bound()) return std::unexpected(unbound());
        DownloadSteps download(conn_, cipher_, limits_.writes, stats_);
        for (std::size_t start = 0; start < plan.download.size(); start += kListingPageSize) {
            const std::size_t end = std::min(plan.download.size(), start + kListingPageSize);
            if (auto r = download.write_page(std::span(plan.download).subspan(start, end - start)); !r) {
                return std::unexpected(r.error());
            }
        }
        for (const SyncStep& step : plan.upload) {
            if (past(limits_)) return std::unexpected(pass_timed_out());
            if (!still_bound()) return std::unexpected(unbound());
            upload(step);
        }
        if (auto posted = new_rows_.post_all(); !posted) return std::unexpected(posted.error());
        if (auto flagged = flag_purged(plan.purges); !flagged) return std::unexpected(flagged.error());
        log_->info("Sync completado: +{} subidas, +{} bajadas, {} eliminadas, {} errores", stats_.uploaded,
                   stats_.downloaded, stats_.deleted, stats_.errors);
        close_pass_key_gate(conn_, gate_, stats_);
        return stats_;
    }

private:
    bool still_bound() const { return !limits_.bound || limits_.bound(); }

    // The rows the plan asks for alone: a row that exists joins the remote list; one that does
    // not is known gone. An entry whose request failed is an error of that entry and is left
    // alone for this pass.
    CloudResult<void> recheck_unlisted(const std::vector<Entry>& snapshot, std::vector<CloudEntry>& remote,
                                       PassContext& context) {
        Rechecks rechecks = plan_rechecks(snapshot, remote, limits_.scope);
        context.gone = std::move(rechecks.gone);
        for (const auto& [cloud_id, entry_id] : rechecks.ask) {
            if (past(limits_)) return std::unexpected(pass_timed_out());
            auto row = read_entry_row(backend_, token_, cloud_id);
            if (!row) {
                log_->warn("Error al consultar entrada cloud {}: {}", cloud_id, row.error().text());
                ++stats_.errors;
                context.unknown.insert(entry_id);
            } else if (*row) {
                remote.push_back(std::move(**row));
            } else {
                context.gone.insert(cloud_id);
            }
        }
        return {};
    }

    // Whether the snapshot's version of the step's entry is still the local one; a failed read is
    // an error.
    bool unchanged(const SyncStep& step) {
        auto r = entry_unchanged_since(conn_, step.local->id, *step.stamp);
        if (!r) {
            log_->warn("Error al subir {}: {}", step.local->id, r.error().text());
            ++stats_.errors;
            return false;
        }
        return *r;
    }

    void upload(const SyncStep& step) {
        switch (step.kind) {
            case SyncStepKind::ForgetCloudId:
                if (auto r = forget_cloud_id(step); !r) deletion_failed(step.cloud_id, CloudError::db(r.error().text()));
                return;
            case SyncStepKind::SoftDelete:
                if (unchanged(step)) soft_delete(step);
                return;
            case SyncStepKind::Patch:
                if (!unchanged(step)) return;
                if (step.keeps_losing_password) keep_remote_password_that_lost(conn_, *step.local, *step.row, cipher_);
                update(step);
                return;
            case SyncStepKind::Post: new_rows_.queue(*step.local, step.cloud_id); return;
            default: return;
        }
    }

    // The remote row is gone: nothing is left to flag, and nothing to send again. An entry
    // changed since the snapshot keeps its cloud id: its next pass finds the row gone again.
    DbResult<void> forget_cloud_id(const SyncStep& step) {
        return measured_write(conn_, limits_.writes, [&]() -> DbResult<void> {
            auto same = entry_unchanged_since(conn_, step.local->id, *step.stamp);
            if (!same || !*same) return same ? DbResult<void>{} : std::unexpected(same.error());
            return clear_cloud_id(conn_, step.local->id);
        });
    }

    void deletion_failed(const std::string& cloud_id, const CloudError& error) {
        log_->warn("Error al eliminar entrada cloud {}: {}", cloud_id, error.text());
        ++stats_.errors;
    }

    // The remote row flagged deleted with the deletion's client time and, when `content` is
    // given, the entry's content: true when a row took it.
    CloudResult<bool> flag_deleted(const std::string& cloud_id, const std::string& client_time,
                                   std::optional<nlohmann::json> content = std::nullopt) {
        nlohmann::json body = content ? std::move(*content) : nlohmann::json::object();
        body["is_deleted"] = true;
        body["updated_at"] = now_rfc3339();
        body["client_updated_at"] = client_time;
        return patch_entry_row(backend_, token_, cloud_id, body, RowChange::SoftDelete, limits_.writes);
    }

    void soft_delete(const SyncStep& step) {
        const Entry& e = *step.local;
        // The content goes with the deletion; an entry whose content cannot be sent is still
        // deleted remotely.
        auto content = cloud_payload_from_entry(user_id_, e, cipher_);
        auto outcome = flag_deleted(step.cloud_id, e.client_updated_at,
                                    content ? std::optional<nlohmann::json>(std::move(*content)) : std::nullopt);
        if (outcome && !*outcome) {
            auto r = forget_cloud_id(step);
            if (r) return;
            outcome = std::unexpected(CloudError::db(r.error().text()));
        }
        if (!outcome) return deletion_failed(step.cloud_id, outcome.error());
        ++stats_.deleted;
    }

    CloudResult<void> flag_purged(std::span<const SyncStep> steps) {
        for (const SyncStep& step : steps) {
            if (step.kind == SyncStepKind::ForgetPurge) {
                (void)forget_purged_cloud_id(conn_, step.cloud_id);
                continue;
            }
            if (past(limits_)) return std::unexpected(pass_timed_out());
            auto outcome = flag_deleted(step.cloud_id, step.purge_time);
            if (!outcome) {
                deletion_failed(step.cloud_id, outcome.error());
                continue;
            }
            if (*outcome) ++stats_.deleted;
        }
        return {};
    }

    void update(const SyncStep& step) {
        const Entry& e = *step.local;
        auto outcome = [&]() -> CloudResult<bool> {
            auto body = cloud_payload_from_entry(user_id_, e, cipher_);
            if (!body) return std::unexpected(body.error());
            (*body)["updated_at"] = now_rfc3339();
            return patch_entry_row(backend_, token_, step.cloud_id, *body, RowChange::Update, limits_.writes);
        }();
        if (!outcome) {
            log_->warn("Error al subir {}: {}", e.id, outcome.error().text());
            ++stats_.errors;
            return;
        }
        if (*outcome) {
            ++stats_.uploaded;
            return;
        }
        // Accepted but no row took it: the remote row vanished, so the entry is posted again.
        new_rows_.queue(e, step.cloud_id);
    }

    Connection conn_;
    const BackendApi& backend_;
    const std::string& user_id_;
    const std::string& token_;
    const PassLimits& limits_;
    FieldCipher cipher_;
    std::shared_ptr<spdlog::logger> log_;
    SyncStats stats_;
    PassKeyGate gate_;
    NewRowsUpload new_rows_{conn_, backend_, token_, user_id_, cipher_, limits_, stats_};
};

}  // namespace

std::string debug_text(const SyncStats& s) {
    return fmt::format("SyncStats {{ uploaded: {}, downloaded: {}, deleted: {}, errors: {} }}", s.uploaded,
                       s.downloaded, s.deleted, s.errors);
}

std::chrono::milliseconds pass_time_limit() { return backend_timeout() * 10; }

RemoteListing list_remote_entries(const BackendApi& backend, const std::string& access_token) {
    const auto asked_at = std::chrono::steady_clock::now();
    return RemoteListing{list_entry_rows(backend, access_token, PassLimits{}.deadline), asked_at};
}

CloudResult<SyncStats> sync_with_cloud(Connection conn, const BackendApi& backend, const SecretKey& key,
                                       const std::string& user_id, const std::string& access_token,
                                       std::optional<RemoteListing> early, PassLimits limits) {
    PassExclusion lone;
    PassExclusion& exclusion = limits.exclusion ? *limits.exclusion : lone;
    std::unique_lock one_at_a_time(exclusion.one_at_a_time, std::defer_lock);
    if (!one_at_a_time.try_lock_until(limits.deadline)) return std::unexpected(pass_timed_out());
    const PassRunning running(exclusion);
    CloudResult<std::vector<CloudEntry>> remote =
        limits.scope ? read_entry_rows_by_id(backend, access_token, limits.scope->cloud_ids, limits.deadline)
        : early && running.none_since(early->asked_at) ? std::move(early->rows)
                                                        : list_entry_rows(backend, access_token, limits.deadline);
    early.reset();
    if (!remote) return std::unexpected(remote.error());
    auto gate = open_pass_key_gate(conn, backend, key, user_id, access_token);
    if (!gate) return std::unexpected(gate.error());
    (void)bring_rows_forward(backend, access_token, user_id, key, *remote);
    // After the key gate, whose texts say more about a key replaced meanwhile.
    if (limits.bound && !limits.bound()) return std::unexpected(unbound());
    return Pass(std::move(conn), backend, key, user_id, access_token, limits, *gate).run(std::move(*remote));
}

}  // namespace tolvarium
