#include "cloud/sync/sync_plan.hpp"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace tolvarium {
namespace {

// Later than: an invalid time is earlier than any valid one, two invalid ones are a tie.
bool later(const std::optional<SystemTime>& a, const std::optional<SystemTime>& b) {
    if (!a) return false;
    if (!b) return true;
    return *a > *b;
}

bool later(const std::optional<std::string>& a, const std::optional<std::string>& b) {
    return later(parse_sync_timestamp(a), parse_sync_timestamp(b));
}

bool in_scope(const Entry& e, const PassScope* scope) { return !scope || scope->entry_ids.contains(e.id); }

// cloud id -> the scope's entry carrying it; of two, the later in the snapshot.
std::unordered_map<std::string_view, const Entry*> index_local(std::span<const Entry> snapshot,
                                                                const PassScope* scope) {
    std::unordered_map<std::string_view, const Entry*> index;
    for (const Entry& e : snapshot) {
        if (e.cloud_id && in_scope(e, scope)) index[*e.cloud_id] = &e;
    }
    return index;
}

// row id -> row; of two, the later in the list.
std::unordered_map<std::string_view, const CloudEntry*> index_remote(std::span<const CloudEntry> remote) {
    std::unordered_map<std::string_view, const CloudEntry*> index;
    for (const CloudEntry& row : remote) index[row.id] = &row;
    return index;
}

template <typename Map>
typename Map::mapped_type find_in(const Map& map, std::string_view key) {
    const auto it = map.find(key);
    return it == map.end() ? nullptr : it->second;
}

SyncStep step_on(SyncStepKind kind, const Entry& local, const CloudEntry* row) {
    return SyncStep{.kind = kind, .local = &local, .row = row, .cloud_id = local.cloud_id.value_or(""),
                    .stamp = local.client_updated_at};
}

class Planner {
public:
    Planner(std::span<const Entry> snapshot, std::span<const CloudEntry> remote, const PassContext& context)
        : snapshot_(snapshot), remote_(remote), context_(context), local_index_(index_local(snapshot, context.scope)),
          remote_index_(index_remote(remote)) {}

    SyncPlan run() {
        take_purge_records();
        for (const CloudEntry& row : remote_) {
            if (auto step = download(row, find_in(local_index_, row.id))) plan_.download.push_back(std::move(*step));
        }
        for (const Entry& e : snapshot_) {
            if (!in_scope(e, context_.scope) || touched_.contains(e.id) || context_.unknown.contains(e.id) ||
                context_.unreadable.contains(e.id)) {
                continue;
            }
            if (auto step = upload(e)) plan_.upload.push_back(std::move(*step));
        }
        plan_purges();
        return std::move(plan_);
    }

private:
    bool opens(const CloudEntry& row) const { return !context_.row_opens || context_.row_opens(row); }

    // Every entry's cloud id counts, the ones out of scope included: a purge record whose entry is
    // still here was not a purge.
    void take_purge_records() {
        std::unordered_set<std::string_view> present;
        for (const Entry& e : snapshot_) {
            if (e.cloud_id) present.insert(*e.cloud_id);
        }
        for (const auto& [cloud_id, purged_at] : context_.purge_records) {
            if (present.contains(cloud_id)) {
                plan_.before.push_back({.kind = SyncStepKind::ForgetPurge, .cloud_id = cloud_id});
            } else {
                purged_.emplace_back(cloud_id, purged_at);
            }
        }
    }

    std::optional<SyncStep> download(const CloudEntry& row, const Entry* local) {
        if (local && context_.unreadable.contains(local->id)) return std::nullopt;
        if (row.is_deleted) {
            if (!local || !later(row.client_updated_at, local->client_updated_at)) return std::nullopt;
            touched_.insert(local->id);
            return step_on(SyncStepKind::TakeDeletion, *local, &row);
        }
        if (!local) return insert(row);
        // Re-keying: a remote copy under another key is replaced by the upload steps.
        if (context_.rekeying && !opens(row)) return std::nullopt;
        if (!later(row.client_updated_at, local->client_updated_at)) return std::nullopt;
        touched_.insert(local->id);
        SyncStep step = step_on(SyncStepKind::ApplyRemote, *local, &row);
        step.keeps_losing_password = context_.rekeying;
        return step;
    }

    // Purged here: kept away unless the remote row changed after the purge.
    std::optional<SyncStep> insert(const CloudEntry& row) {
        SyncStep step{.kind = SyncStepKind::Insert, .row = &row, .cloud_id = row.id};
        const auto purged = std::find_if(purged_.begin(), purged_.end(), [&](const auto& p) { return p.first == row.id; });
        if (purged != purged_.end()) {
            if (!later(row.client_updated_at, std::optional<std::string>(purged->second))) return std::nullopt;
            purged_.erase(purged);
            step.forgets_purge = true;
        }
        return step;
    }

    std::optional<SyncStep> upload(const Entry& e) {
        const CloudEntry* row = e.cloud_id ? find_in(remote_index_, *e.cloud_id) : nullptr;
        const bool row_gone = e.cloud_id && context_.gone.contains(*e.cloud_id);
        if (e.is_deleted) {
            if (!e.cloud_id) return std::nullopt;
            if (row_gone) return step_on(SyncStepKind::ForgetCloudId, e, nullptr);
            if (row && row->is_deleted && !later(e.client_updated_at, row->client_updated_at)) return std::nullopt;
            return step_on(SyncStepKind::SoftDelete, e, row);
        }
        if (!e.cloud_id || row_gone) return step_on(SyncStepKind::Post, e, nullptr);
        const bool row_live_while_rekeying = row && context_.rekeying && !row->is_deleted;
        if (row_live_while_rekeying && !opens(*row)) return step_on(SyncStepKind::Patch, e, row);
        if (row && parse_sync_timestamp(row->client_updated_at) && !later(e.client_updated_at, row->client_updated_at)) {
            return std::nullopt;
        }
        SyncStep step = step_on(SyncStepKind::Patch, e, row);
        step.keeps_losing_password = row_live_while_rekeying;
        return step;
    }

    // Purged entries whose remote row is live (and not later than the purge, else the download
    // steps brought it back) are flagged deleted with the purge time. The record of a purge stays
    // while the remote row exists: another device may still send a restore made before the purge,
    // which must lose to it. Once the listing holds no such row, it is dropped.
    void plan_purges() {
        for (const auto& [cloud_id, purged_at] : purged_) {
            const CloudEntry* row = find_in(remote_index_, cloud_id);
            if (!row) {
                plan_.purges.push_back({.kind = SyncStepKind::ForgetPurge, .cloud_id = cloud_id});
            } else if (!row->is_deleted) {
                plan_.purges.push_back(
                    {.kind = SyncStepKind::FlagPurged, .row = row, .cloud_id = cloud_id, .purge_time = purged_at});
            }
        }
    }

    std::span<const Entry> snapshot_;
    std::span<const CloudEntry> remote_;
    const PassContext& context_;
    std::unordered_map<std::string_view, const Entry*> local_index_;
    std::unordered_map<std::string_view, const CloudEntry*> remote_index_;
    std::vector<std::pair<std::string, std::string>> purged_;  // purge records of entries gone from here
    std::unordered_set<std::int64_t> touched_;                 // entries the download steps change
    SyncPlan plan_;
};

}  // namespace

Rechecks plan_rechecks(std::span<const Entry> snapshot, std::span<const CloudEntry> remote, const PassScope* scope) {
    const auto local_index = index_local(snapshot, scope);
    const auto remote_index = index_remote(remote);
    std::unordered_set<std::string_view> asked_by_id;
    if (scope) asked_by_id.insert(scope->cloud_ids.begin(), scope->cloud_ids.end());
    Rechecks rechecks;
    for (const Entry& e : snapshot) {
        if (!e.cloud_id || find_in(local_index, *e.cloud_id) != &e || remote_index.contains(*e.cloud_id)) continue;
        // The scope's rows were just asked for by id: one not answered does not exist.
        if (asked_by_id.contains(*e.cloud_id)) rechecks.gone.insert(*e.cloud_id);
        else rechecks.ask.emplace_back(*e.cloud_id, e.id);
    }
    return rechecks;
}

SyncPlan plan_sync_pass(std::span<const Entry> snapshot, std::span<const CloudEntry> remote,
                        const PassContext& context) {
    return Planner(snapshot, remote, context).run();
}

}  // namespace tolvarium
