#include "cloud/sync/sync_pass.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <optional>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "cloud/client/reply_json.hpp"
#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/new_rows_post.hpp"
#include "cloud/sync/pass_exclusion.hpp"
#include "cloud/sync/losing_secret.hpp"
#include "cloud/sync/older_key_rows.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/http/percent_encoding.hpp"
#include "support/logging.hpp"
#include "support/rfc3339.hpp"
#include "support/uuid.hpp"
#include "vault/sync_statements.hpp"
#include "vault/synced_entry_inserter.hpp"
#include "vault/vault_statements.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium {
namespace {

std::string_view reason_phrase(long status) {
    switch (status) {
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 409: return "Conflict";
        case 416: return "Range Not Satisfiable";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::string status_text(long status) {
    const auto reason = reason_phrase(status);
    return reason.empty() ? fmt::format("{}", status) : fmt::format("{} {}", status, reason);
}

std::timed_mutex& pass_mutex() { return sync_pass_exclusion(); }

// Passes begun plus passes ended, written under pass_mutex: odd while a pass runs.
std::atomic<std::uint64_t> pass_edges{0};

// Counts a pass's beginning and, on every way out, its end. Construct under pass_mutex.
class PassRunning {
public:
    PassRunning() : before_(pass_edges.fetch_add(1)) {}
    ~PassRunning() { pass_edges.fetch_add(1); }
    PassRunning(const PassRunning&) = delete;
    PassRunning& operator=(const PassRunning&) = delete;

    // True when a listing asked for at `seen` edges cannot have missed another pass's writes.
    bool none_since(std::uint64_t seen) const { return seen == before_ && seen % 2 == 0; }

private:
    std::uint64_t before_;
};

bool past(const PassLimits& limits) { return std::chrono::steady_clock::now() >= limits.deadline; }

CloudError timed_out() { return CloudError::message(kPassTimedOut); }

CloudResult<std::vector<CloudEntry>> read_rows(const HttpResponse& reply) {
    if (!reply.is_success()) {
        return std::unexpected(CloudError::server(
            fmt::format("No se pudieron obtener entradas cloud (HTTP {})", status_text(reply.status))));
    }
    auto rows = parse_cloud_entries(reply.body);
    if (!rows) return std::unexpected(CloudError::server(rows.error()));
    return std::move(*rows);
}

// Keyset paging: each page asks for the rows after the last id of the one before, so a row
// inserted or deleted meanwhile cannot shift a page, and only an empty page ends the listing.
CloudResult<std::vector<CloudEntry>> list_all(const BackendClient& client, const std::string& access_token,
                                              const PassLimits& limits) {
    std::vector<CloudEntry> all;
    std::unordered_set<std::string> seen;
    std::string last;
    for (;;) {
        if (past(limits)) return std::unexpected(timed_out());
        std::string path = fmt::format("/vault_entries?select=*&order=id.asc&limit={}", kListingPageSize);
        if (!last.empty()) path += "&id=gt." + percent_encode(last);
        auto reply = client.send(HttpMethod::Get, client.rest_url(path), access_token, std::nullopt, {},
                                 kListingReplyLimit);
        if (!reply) return std::unexpected(reply.error());
        auto page = read_rows(*reply);
        if (!page) return std::unexpected(page.error());
        if (page->empty()) return all;
        std::string next = page->back().id;
        for (CloudEntry& row : *page) {
            if (seen.insert(row.id).second) all.push_back(std::move(row));
        }
        // A backend that answers the same last row again would never reach an empty page.
        if (next == last) return all;
        last = std::move(next);
    }
}

// The rows with the given ids, a few hundred ids to a request; ids without a row are left out.
CloudResult<std::vector<CloudEntry>> read_by_id(const BackendClient& client, const std::string& access_token,
                                                const std::vector<std::string>& ids, const PassLimits& limits) {
    constexpr std::size_t kIdsPerRequest = 150;  // about 6 KB of query
    std::vector<CloudEntry> all;
    for (std::size_t start = 0; start < ids.size(); start += kIdsPerRequest) {
        if (past(limits)) return std::unexpected(timed_out());
        std::string list;
        for (std::size_t i = start; i < std::min(ids.size(), start + kIdsPerRequest); ++i) {
            list += (list.empty() ? "" : ",") + percent_encode(ids[i]);
        }
        auto reply = client.send(HttpMethod::Get,
                                 client.rest_url("/vault_entries?select=*&id=in.(" + list + ")"),
                                 access_token, std::nullopt, {}, kListingReplyLimit);
        if (!reply) return std::unexpected(reply.error());
        auto page = read_rows(*reply);
        if (!page) return std::unexpected(page.error());
        for (CloudEntry& row : *page) all.push_back(std::move(row));
    }
    return all;
}

// Later than: an invalid time is earlier than any valid one, two invalid ones are a tie.
bool later(const std::optional<SystemTime>& a, const std::optional<SystemTime>& b) {
    if (!a) return false;
    if (!b) return true;
    return *a > *b;
}

class Pass {
public:
    Pass(Connection conn, const BackendClient& client, const SecretKey& key, const std::string& user_id,
         const std::string& token, const PassLimits& limits, PassKeyGate gate)
        : conn_(std::move(conn)), client_(client), user_id_(user_id), token_(token), limits_(limits),
          cipher_(key), log_(module_logger("sync")), gate_(gate) {}

    CloudResult<SyncStats> run(std::vector<CloudEntry> remote) {
        auto snapshot = statements::select_all_entries(conn_);
        if (!snapshot) return std::unexpected(CloudError::db(snapshot.error().text()));
        // Every entry's cloud id, the ones out of scope included: a purge record whose entry is
        // still here was not a purge.
        std::unordered_set<std::string> present_cloud_ids;
        for (const Entry& e : *snapshot) {
            if (e.cloud_id) present_cloud_ids.insert(*e.cloud_id);
        }
        if (limits_.scope) {
            std::erase_if(*snapshot, [&](const Entry& e) { return !limits_.scope->entry_ids.contains(e.id); });
        }

        std::unordered_map<std::string, const CloudEntry*> remote_index;
        for (const CloudEntry& row : remote) remote_index[row.id] = &row;
        std::unordered_map<std::string, const Entry*> local_index;
        for (const Entry& e : *snapshot) {
            if (e.cloud_id) local_index[*e.cloud_id] = &e;
        }
        if (auto checked = recheck_unlisted(local_index, remote_index, remote); !checked) {
            return std::unexpected(checked.error());
        }
        remote_index.clear();
        for (const CloudEntry& row : remote) remote_index[row.id] = &row;

        if (auto purged = purged_cloud_ids(conn_)) {
            for (auto& [cloud_id, purged_at] : *purged) {
                // An entry still here was not purged after all (its delete failed).
                if (present_cloud_ids.contains(cloud_id)) (void)forget_purged_cloud_id(conn_, cloud_id);
                else purged_[cloud_id] = std::move(purged_at);
            }
        }

        if (!still_bound()) return std::unexpected(CloudError::message(kPassUnbound));
        for (std::size_t start = 0; start < remote.size(); start += kListingPageSize) {
            const std::size_t end = std::min(remote.size(), start + kListingPageSize);
            if (auto r = download_page(std::span(remote).subspan(start, end - start), local_index); !r) {
                return std::unexpected(r.error());
            }
        }
        for (const Entry& e : *snapshot) {
            if (touched_.contains(e.id) || unknown_.contains(e.id)) continue;
            if (past(limits_)) return std::unexpected(timed_out());
            if (!still_bound()) return std::unexpected(CloudError::message(kPassUnbound));
            const CloudEntry* row = nullptr;
            if (e.cloud_id) {
                const auto it = remote_index.find(*e.cloud_id);
                if (it != remote_index.end()) row = it->second;
            }
            upload(e, row);
        }
        if (auto posted = post_queued_rows(); !posted) return std::unexpected(posted.error());
        if (auto flagged = flag_purged(remote_index); !flagged) return std::unexpected(flagged.error());
        log_->info("Sync completado: +{} subidas, +{} bajadas, {} eliminadas, {} errores", stats_.uploaded,
                   stats_.downloaded, stats_.deleted, stats_.errors);
        close_pass_key_gate(conn_, gate_, stats_);
        return stats_;
    }

private:
    bool still_bound() const { return !limits_.bound || limits_.bound(); }

    // Local entries whose row the listing did not return are asked for one by one: a row that
    // exists joins the remote list; one that does not is known gone. An entry whose request
    // failed is an error of that entry and is left alone for this pass.
    CloudResult<void> recheck_unlisted(const std::unordered_map<std::string, const Entry*>& local_index,
                                       const std::unordered_map<std::string, const CloudEntry*>& remote_index,
                                       std::vector<CloudEntry>& remote) {
        std::unordered_set<std::string_view> asked;
        if (limits_.scope) asked.insert(limits_.scope->cloud_ids.begin(), limits_.scope->cloud_ids.end());
        for (const auto& [cloud_id, entry] : local_index) {
            if (remote_index.contains(cloud_id)) continue;
            if (asked.contains(cloud_id)) {
                // The scope's rows were just asked for by id: one not answered does not exist.
                gone_.insert(cloud_id);
                continue;
            }
            if (past(limits_)) return std::unexpected(timed_out());
            auto rows = [&]() -> CloudResult<std::vector<CloudEntry>> {
                auto reply = client_.send(HttpMethod::Get,
                                          client_.rest_url("/vault_entries?select=*&id=eq." + percent_encode(cloud_id)),
                                          token_);
                if (!reply) return std::unexpected(reply.error());
                return read_rows(*reply);
            }();
            if (!rows) {
                log_->warn("Error al consultar entrada cloud {}: {}", cloud_id, rows.error().text());
                ++stats_.errors;
                unknown_.insert(entry->id);
                continue;
            }
            bool found = false;
            for (CloudEntry& row : *rows) {
                if (row.id != cloud_id) continue;
                found = true;
                remote.push_back(std::move(row));
                break;
            }
            if (!found) gone_.insert(cloud_id);
        }
        return {};
    }

    // The local changes of one page's worth of rows are written in one transaction: one journal
    // commit for the page instead of one per row. A crash inside it undoes the page's writes only;
    // the remote rows stay as they were, so the next pass writes them again, once.
    // A statement failure that undid the whole transaction ends the pass: the rows already
    // counted in this page are no longer written. So does a page that cannot begin or commit.
    CloudResult<void> download_page(std::span<const CloudEntry> rows,
                                    const std::unordered_map<std::string, const Entry*>& local_index) {
        auto transaction = WriteTransaction::begin(conn_);
        if (!transaction) return std::unexpected(CloudError::db(transaction.error().text()));
        const std::int64_t revision_before = local_revision_inside(conn_, limits_.writes);
        // What the page wrote, counted once it is committed (a commit that fails undid it).
        auto count_page = [&](std::int64_t revision_after) {
            if (limits_.writes) limits_.writes->local_revisions += revision_after - revision_before;
        };
        for (const CloudEntry& row : rows) {
            const auto it = local_index.find(row.id);
            last_row_failure_.reset();
            auto r = download(row, it == local_index.end() ? nullptr : it->second);
            if (!transaction->is_open()) {
                if (!r) return std::unexpected(r.error());
                return std::unexpected(last_row_failure_.value_or(
                    CloudError::db(conn_.last_error(sqlite3_errcode(conn_.handle())).text())));
            }
            if (!r) {
                // What was written before the failing deletion stays written.
                const std::int64_t revision_after = local_revision_inside(conn_, limits_.writes);
                if (transaction->commit()) count_page(revision_after);
                return std::unexpected(r.error());
            }
        }
        const std::int64_t revision_after = local_revision_inside(conn_, limits_.writes);
        if (auto committed = transaction->commit(); !committed) {
            return std::unexpected(CloudError::db(committed.error().text()));
        }
        count_page(revision_after);
        return {};
    }

    DbResult<std::int64_t> insert_synced(const CloudEntry& row, const EntryColumns& columns) {
        if (!inserter_) {
            auto prepared = SyncedEntryInserter::prepare(conn_);
            if (!prepared) return std::unexpected(prepared.error());
            inserter_.emplace(std::move(*prepared));
        }
        return inserter_->insert(row.id, row.client_updated_at, columns);
    }

    // A remote row that could not be brought in: logged and counted; the pass goes on.
    void row_failed(std::string_view line, const std::string& row_id, CloudError error) {
        log_->warn(fmt::runtime(line), row_id, error.text());
        ++stats_.errors;
        last_row_failure_ = std::move(error);
    }

    // A later remote deletion: the entry goes to the trash with the content the deletion carried
    // (the deleting device's latest version), or, when that does not decrypt here, as it is.
    CloudResult<void> take_deletion(const CloudEntry& row, const Entry& local) {
        DbResult<bool> written = false;
        if (auto columns = local_columns_from_cloud(row, cipher_)) {
            written = apply_synced_entry_if_unchanged(conn_, local.id, local.client_updated_at, *row.client_updated_at,
                                                      true, *columns);
        } else {
            written = mark_deleted_from_cloud_if_unchanged(conn_, local.id, local.client_updated_at,
                                                           *row.client_updated_at);
        }
        if (!written) return std::unexpected(CloudError::db(written.error().text()));
        touched_.insert(local.id);
        if (*written) {
            ++stats_.local_rows_changed;
            if (!local.is_deleted) ++stats_.deleted;
        }
        return {};
    }

    // Only the pass-ending failure (a local deletion that cannot be written) is returned.
    CloudResult<void> download(const CloudEntry& row, const Entry* local) {
        const auto remote_time = parse_sync_timestamp(row.client_updated_at);
        if (row.is_deleted) {
            if (!local) return {};
            const auto local_time = parse_sync_timestamp(local->client_updated_at);
            if (!later(remote_time, local_time)) return {};  // the local entry is newer
            return take_deletion(row, *local);
        }
        if (!local) {
            if (const auto purged = purged_.find(row.id); purged != purged_.end()) {
                // Purged here: kept away unless the remote row changed after the purge.
                if (!later(remote_time, parse_sync_timestamp(purged->second))) return {};
                (void)forget_purged_cloud_id(conn_, row.id);
                purged_.erase(purged);
            }
            auto columns = local_columns_from_cloud(row, cipher_);
            CloudResult<void> inserted;
            if (!columns) {
                inserted = std::unexpected(columns.error());
            } else if (auto r = insert_synced(row, *columns); !r) {
                inserted = std::unexpected(CloudError::db(r.error().text()));
            }
            if (!inserted) {
                row_failed("Error al insertar entrada cloud {}: {}", row.id, inserted.error());
            } else {
                ++stats_.downloaded;
                ++stats_.local_rows_changed;
            }
            return {};
        }
        // Re-keying: a remote copy under another key is replaced by the upload loop, and a local
        // copy under another key by a remote one that opens, whatever the times.
        if (gate_.rekeying && !remote_row_opens(row, cipher_)) return {};
        const bool local_sealed = gate_.rekeying && !local_entry_opens(*local, cipher_);
        if (!local_sealed && (!remote_time || !later(remote_time, parse_sync_timestamp(local->client_updated_at)))) {
            return {};
        }
        auto columns = local_columns_from_cloud(row, cipher_);
        CloudResult<bool> applied = false;
        if (!columns) {
            applied = std::unexpected(columns.error());
        } else if (auto r = apply_synced_entry_if_unchanged(conn_, local->id, local->client_updated_at,
                                                            row.client_updated_at.value_or(local->client_updated_at),
                                                            false, *columns);
                   !r) {
            applied = std::unexpected(CloudError::db(r.error().text()));
        } else {
            applied = *r;
        }
        if (!applied) {
            row_failed("Error al descargar entrada {}: {}", row.id, applied.error());
            touched_.insert(local->id);  // an undecryptable remote row must not be overwritten blindly either
            return {};
        }
        touched_.insert(local->id);
        if (*applied) {
            if (gate_.rekeying && !local_sealed) keep_local_password_that_lost(conn_, *local, row, cipher_);
            ++stats_.downloaded;
            ++stats_.local_rows_changed;
        }
        return {};
    }

    // Whether the snapshot's version of `e` is still the local one; a failed read is an error.
    bool unchanged(const Entry& e) {
        auto r = entry_unchanged_since(conn_, e.id, e.client_updated_at);
        if (!r) {
            log_->warn("Error al subir {}: {}", e.id, r.error().text());
            ++stats_.errors;
            return false;
        }
        return *r;
    }

    void upload(const Entry& e, const CloudEntry* row) {
        const auto local_time = parse_sync_timestamp(e.client_updated_at);
        const bool row_gone = e.cloud_id && gone_.contains(*e.cloud_id);
        if (e.is_deleted) {
            if (!e.cloud_id) return;
            if (row_gone) {
                // The remote row is gone: nothing is left to flag, and nothing to send again.
                if (auto r = forget_cloud_id(e.id); !r) {
                    log_->warn("Error al eliminar entrada cloud {}: {}", *e.cloud_id, r.error().text());
                    ++stats_.errors;
                }
                return;
            }
            if (row && row->is_deleted && !later(local_time, parse_sync_timestamp(row->client_updated_at))) return;
            if (unchanged(e)) soft_delete(e);
            return;
        }
        if (!e.cloud_id || row_gone) {
            insert(e);
            return;
        }
        if (row) {
            if (gate_.rekeying && !row->is_deleted && !remote_row_opens(*row, cipher_)) {
                if (unchanged(e)) update(e);
                return;
            }
            const auto remote_time = parse_sync_timestamp(row->client_updated_at);
            if (remote_time && !later(local_time, remote_time)) return;
        }
        if (!unchanged(e)) return;
        if (row && gate_.rekeying && !row->is_deleted) keep_remote_password_that_lost(conn_, e, *row, cipher_);
        update(e);
    }

    DbResult<void> forget_cloud_id(std::int64_t entry_id) {
        return measured_write(conn_, limits_.writes, [&] { return clear_cloud_id(conn_, entry_id); });
    }

    std::string row_path(const std::string& cloud_id) const {
        return client_.rest_url("/vault_entries?id=eq." + percent_encode(cloud_id));
    }

    // An accepted PATCH with return=representation: true when it changed a row, false for an
    // empty list. A reply that cannot be read tells neither, so it is a failure of the request:
    // taken for "no row", it would post a live entry a second time or forget a trashed one's row.
    CloudResult<bool> reached_a_row(const HttpResponse& reply, std::string_view action) {
        const auto doc = read_reply_list(reply.body);
        if (!doc) {
            // It may have written a row all the same: the count can no longer be trusted.
            if (limits_.writes) limits_.writes->exact = false;
            return std::unexpected(CloudError::server(fmt::format("{} falló (respuesta ilegible)", action)));
        }
        if (limits_.writes) limits_.writes->remote_rows += doc->size();
        return !doc->empty();
    }

    // The remote row flagged deleted with the deletion's client time and, when `content` is
    // given, the entry's content: true when a row took it.
    CloudResult<bool> flag_deleted(const std::string& cloud_id, const std::string& client_time,
                                   std::optional<nlohmann::json> content = std::nullopt) {
        nlohmann::json body = content ? std::move(*content) : nlohmann::json::object();
        body["is_deleted"] = true;
        body["updated_at"] = now_rfc3339();
        body["client_updated_at"] = client_time;
        auto reply = client_.send(HttpMethod::Patch, row_path(cloud_id), token_, body, {representation()});
        if (!reply) return std::unexpected(reply.error());
        if (!reply->is_success()) {
            return std::unexpected(CloudError::server(fmt::format("Soft-delete falló (HTTP {})", status_text(reply->status))));
        }
        return reached_a_row(*reply, "Soft-delete");
    }

    void soft_delete(const Entry& e) {
        // The content goes with the deletion; an entry whose content cannot be sent is still
        // deleted remotely.
        auto content = cloud_payload_from_entry(user_id_, e, cipher_);
        auto outcome = flag_deleted(*e.cloud_id, e.client_updated_at,
                                    content ? std::optional<nlohmann::json>(std::move(*content)) : std::nullopt);
        if (outcome && !*outcome) {
            // The remote row is gone: nothing is left to flag, and nothing to send again.
            auto r = forget_cloud_id(e.id);
            if (r) return;
            outcome = std::unexpected(CloudError::db(r.error().text()));
        }
        if (!outcome) {
            log_->warn("Error al eliminar entrada cloud {}: {}", *e.cloud_id, outcome.error().text());
            ++stats_.errors;
            return;
        }
        ++stats_.deleted;
    }

    // Purged entries whose remote row is live (and not later than the purge, else the download
    // loop brought it back) are flagged deleted with the purge time. The record of a purge stays
    // while the remote row exists: another device may still send a restore made before the purge,
    // which must lose to it. Once the listing holds no such row, it is dropped.
    CloudResult<void> flag_purged(const std::unordered_map<std::string, const CloudEntry*>& remote_index) {
        for (const auto& [cloud_id, purged_at] : purged_) {
            const auto it = remote_index.find(cloud_id);
            if (it == remote_index.end()) {
                (void)forget_purged_cloud_id(conn_, cloud_id);
                continue;
            }
            if (it->second->is_deleted) continue;
            if (past(limits_)) return std::unexpected(timed_out());
            auto outcome = flag_deleted(cloud_id, purged_at);
            if (!outcome) {
                log_->warn("Error al eliminar entrada cloud {}: {}", cloud_id, outcome.error().text());
                ++stats_.errors;
                continue;
            }
            if (*outcome) ++stats_.deleted;
        }
        return {};
    }

    // A new row for the entry, posted with the others after the upload loop.
    void insert(const Entry& e) { queued_rows_.push_back(&e); }

    // The new rows' ids are chosen here (or, for an entry whose earlier post may have created its
    // row, the id chosen then) and kept on the entries before their request goes out. A reply
    // that never arrives or refuses may still have created the rows; the next pass then finds
    // them in the listing, or asks for them alone, instead of posting second rows.
    // Only the deadline ends the pass here, as it does before any other request.
    CloudResult<void> post_queued_rows() {
        for (std::size_t start = 0; start < queued_rows_.size(); start += kNewRowsPerRequest) {
            const std::size_t end = std::min(queued_rows_.size(), start + kNewRowsPerRequest);
            if (auto posted = post_batch(std::span(queued_rows_).subspan(start, end - start), true); !posted) return posted;
        }
        return {};
    }

    void insert_failed(const Entry& e, const CloudError& error) {
        log_->warn("Error al insertar entrada local {} en cloud: {}", e.id, error.text());
        ++stats_.errors;
    }

    struct NewRow {
        const Entry* entry;
        std::string id;
        nlohmann::json body;
    };

    CloudResult<void> post_batch(std::span<const Entry* const> entries, bool split_when_refused) {
        if (past(limits_)) return std::unexpected(timed_out());
        if (!still_bound()) return std::unexpected(CloudError::message(kPassUnbound));
        std::vector<NewRow> rows;
        for (const Entry* e : entries) {
            auto body = cloud_payload_from_entry(user_id_, *e, cipher_);
            if (!body) {
                insert_failed(*e, body.error());
                continue;
            }
            rows.push_back({e, e->cloud_id ? *e->cloud_id : make_uuid_v4(), std::move(*body)});
        }
        // The ids are kept in one transaction; an entry changed or purged since the snapshot is
        // left out (its newer version goes up with the next pass).
        std::vector<NewRow> kept;
        auto written = measured_write(conn_, limits_.writes, [&]() -> DbResult<void> {
            kept.clear();
            for (NewRow& row : rows) {
                auto r = set_pending_cloud_id(conn_, row.entry->id, row.id, row.entry->client_updated_at);
                if (!r) return std::unexpected(r.error());
                if (*r) kept.push_back(row);
            }
            return {};
        });
        if (!written) {
            for (const NewRow& row : rows) insert_failed(*row.entry, CloudError::db(written.error().text()));
            return {};
        }
        if (kept.empty()) return {};
        std::vector<nlohmann::json> bodies;
        bodies.reserve(kept.size());
        for (NewRow& row : kept) {
            row.body["id"] = row.id;
            bodies.push_back(std::move(row.body));
        }
        auto reply = post_new_rows(client_, token_, bodies, &status_text);
        if (!reply) {
            // A lost reply may have created the rows all the same.
            if (limits_.writes) limits_.writes->exact = false;
            for (const NewRow& row : kept) insert_failed(*row.entry, reply.error());
            return {};
        }
        if (reply->refused) {
            // The backend creates a batch's rows all or none: one row it refuses (a conflict with a
            // row already there) refuses the rest, which go again one by one.
            if (split_when_refused && kept.size() > 1) {
                for (const NewRow& row : kept) {
                    const Entry* one[] = {row.entry};
                    if (auto posted = post_batch(one, false); !posted) return posted;
                }
                return {};
            }
            for (const NewRow& row : kept) insert_failed(*row.entry, *reply->refused);
            return {};
        }
        if (limits_.writes) limits_.writes->remote_rows += reply->created.size();
        std::vector<const NewRow*> confirmed;
        for (const NewRow& row : kept) {
            if (reply->created.contains(row.id)) {
                confirmed.push_back(&row);
            } else {
                insert_failed(*row.entry, CloudError::server("No se recibió cloud_id tras insert"));
            }
        }
        record_cloud_ids(confirmed);
        return {};
    }

    // The remote rows exist from here on; a local failure to record them is retried once, since a
    // lost cloud id would make the next pass post the entry a second time.
    void record_cloud_ids(const std::vector<const NewRow*>& rows) {
        stats_.uploaded += rows.size();
        auto write_all = [&]() -> DbResult<void> {
            for (const NewRow* row : rows) {
                if (auto r = statements::set_cloud_id(conn_, row->entry->id, row->id); !r) return r;
            }
            return {};
        };
        auto r = measured_write(conn_, limits_.writes, write_all);
        if (!r) r = measured_write(conn_, limits_.writes, write_all);
        if (!r) {
            for (const NewRow* row : rows) {
                log_->warn("Error al guardar cloud_id {} de la entrada {}: {}", row->id, row->entry->id, r.error().text());
                ++stats_.errors;
            }
        }
    }

    void update(const Entry& e) {
        auto outcome = [&]() -> CloudResult<bool> {
            auto body = cloud_payload_from_entry(user_id_, e, cipher_);
            if (!body) return std::unexpected(body.error());
            (*body)["updated_at"] = now_rfc3339();
            auto reply = client_.send(HttpMethod::Patch, row_path(*e.cloud_id), token_, *body, {representation()});
            if (!reply) return std::unexpected(reply.error());
            if (!reply->is_success()) {
                return std::unexpected(CloudError::server(fmt::format("Update falló (HTTP {})", status_text(reply->status))));
            }
            return reached_a_row(*reply, "Update");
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
        insert(e);
    }

    static HttpHeader representation() { return {"Prefer", "return=representation"}; }

    Connection conn_;
    const BackendClient& client_;
    const std::string& user_id_;
    const std::string& token_;
    const PassLimits& limits_;
    FieldCipher cipher_;
    std::shared_ptr<spdlog::logger> log_;
    std::optional<SyncedEntryInserter> inserter_;  // prepared at the pass's first insert
    SyncStats stats_;
    std::unordered_set<std::int64_t> touched_;
    std::unordered_set<std::int64_t> unknown_;     // entries whose row could not be asked for
    std::unordered_set<std::string> gone_;         // cloud ids the backend holds no row for
    std::unordered_map<std::string, std::string> purged_;  // cloud id -> purge time
    std::optional<CloudError> last_row_failure_;
    PassKeyGate gate_;
    std::vector<const Entry*> queued_rows_;  // new rows to post, in snapshot order
};

}  // namespace

std::string debug_text(const SyncStats& s) {
    return fmt::format("SyncStats {{ uploaded: {}, downloaded: {}, deleted: {}, errors: {} }}", s.uploaded,
                       s.downloaded, s.deleted, s.errors);
}

std::chrono::milliseconds pass_time_limit() { return backend_timeout() * 10; }

RemoteListing list_remote_entries(const BackendClient& client, const std::string& access_token) {
    const std::uint64_t seen = pass_edges.load();
    return RemoteListing{list_all(client, access_token, PassLimits{}), seen};
}

CloudResult<SyncStats> sync_with_cloud(Connection conn, const BackendClient& client, const SecretKey& key,
                                       const std::string& user_id, const std::string& access_token,
                                       std::optional<RemoteListing> early, PassLimits limits) {
    std::unique_lock one_at_a_time(pass_mutex(), std::defer_lock);
    if (!one_at_a_time.try_lock_until(limits.deadline)) return std::unexpected(timed_out());
    const PassRunning running;
    CloudResult<std::vector<CloudEntry>> remote =
        limits.scope                                        ? read_by_id(client, access_token, limits.scope->cloud_ids, limits)
        : early && running.none_since(early->passes_seen) ? std::move(early->rows)
                                                           : list_all(client, access_token, limits);
    early.reset();
    if (!remote) return std::unexpected(remote.error());
    auto gate = open_pass_key_gate(conn, client, key, user_id, access_token);
    if (!gate) return std::unexpected(gate.error());
    (void)bring_rows_forward(client, access_token, user_id, key, *remote);
    // After the key gate, whose texts say more about a key replaced meanwhile.
    if (limits.bound && !limits.bound()) return std::unexpected(CloudError::message(kPassUnbound));
    return Pass(std::move(conn), client, key, user_id, access_token, limits, *gate).run(std::move(*remote));
}

}  // namespace tolvarium
