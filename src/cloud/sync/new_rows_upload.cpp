#include "cloud/sync/new_rows_upload.hpp"

#include <algorithm>

#include "cloud/sync/new_rows_post.hpp"
#include "support/logging.hpp"
#include "support/uuid.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

CloudResult<void> NewRowsUpload::post_all() {
    for (std::size_t start = 0; start < queued_.size(); start += kNewRowsPerRequest) {
        const std::size_t end = std::min(queued_.size(), start + kNewRowsPerRequest);
        if (auto posted = post_batch(std::span(queued_).subspan(start, end - start), true); !posted) return posted;
    }
    return {};
}

void NewRowsUpload::failed(const Entry& e, const CloudError& error) {
    module_logger("sync")->warn("Error al insertar entrada local {} en cloud: {}", e.id, error.text());
    ++stats_.errors;
}

CloudResult<void> NewRowsUpload::post_batch(std::span<const Queued> batch, bool split_when_refused) {
    if (std::chrono::steady_clock::now() >= limits_.deadline) return std::unexpected(CloudError::message(kPassTimedOut));
    if (limits_.bound && !limits_.bound()) return std::unexpected(CloudError::message(kPassUnbound));
    std::vector<NewRow> rows;
    for (const Queued& q : batch) {
        auto body = cloud_payload_from_entry(user_id_, *q.entry, cipher_);
        if (!body) {
            failed(*q.entry, body.error());
            continue;
        }
        rows.push_back({&q, q.id.empty() ? make_uuid_v4() : q.id, std::move(*body)});
    }
    std::vector<NewRow> kept = keep_ids(std::move(rows));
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
        for (const NewRow& row : kept) failed(*row.queued->entry, reply.error());
        return {};
    }
    if (reply->refused) {
        // The backend creates a batch's rows all or none: one row it refuses (a conflict with a
        // row already there) refuses the rest, which go again one by one. They go under the ids
        // they were just sent with: a refusal does not prove that nothing was stored (a gateway
        // may fail after the backend did the work), and another id would make a second row.
        if (split_when_refused && kept.size() > 1) {
            for (const NewRow& row : kept) {
                const Queued again{row.queued->entry, row.id};
                if (auto posted = post_batch(std::span(&again, 1), false); !posted) return posted;
            }
            return {};
        }
        for (const NewRow& row : kept) failed(*row.queued->entry, *reply->refused);
        return {};
    }
    if (limits_.writes) limits_.writes->remote_rows += reply->created.size();
    std::vector<const NewRow*> confirmed;
    for (const NewRow& row : kept) {
        if (reply->created.contains(row.id)) {
            confirmed.push_back(&row);
        } else {
            failed(*row.queued->entry, CloudError::server("No se recibió cloud_id tras insert"));
        }
    }
    record_cloud_ids(confirmed);
    return {};
}

// The ids are kept in one transaction, each only while its entry still has the snapshot's client
// time; answers the rows whose id was kept.
std::vector<NewRowsUpload::NewRow> NewRowsUpload::keep_ids(std::vector<NewRow> rows) {
    std::vector<NewRow> kept;
    auto written = measured_write(conn_, limits_.writes, [&]() -> DbResult<void> {
        kept.clear();
        for (const NewRow& row : rows) {
            const Entry& e = *row.queued->entry;
            auto r = set_pending_cloud_id(conn_, e.id, row.id, e.client_updated_at);
            if (!r) return std::unexpected(r.error());
            if (*r) kept.push_back(row);
        }
        return {};
    });
    if (written) return kept;
    for (const NewRow& row : rows) failed(*row.queued->entry, CloudError::db(written.error().text()));
    return {};
}

// The remote rows exist from here on; a local failure to record them is retried once, since a
// lost cloud id would make the next pass post the entry a second time.
void NewRowsUpload::record_cloud_ids(const std::vector<const NewRow*>& rows) {
    stats_.uploaded += rows.size();
    auto write_all = [&]() -> DbResult<void> {
        for (const NewRow* row : rows) {
            if (auto r = statements::set_cloud_id(conn_, row->queued->entry->id, row->id); !r) return r;
        }
        return {};
    };
    auto r = measured_write(conn_, limits_.writes, write_all);
    if (!r) r = measured_write(conn_, limits_.writes, write_all);
    if (r) return;
    for (const NewRow* row : rows) {
        module_logger("sync")->warn("Error al guardar cloud_id {} de la entrada {}: {}", row->id,
                                    row->queued->entry->id, r.error().text());
        ++stats_.errors;
    }
}

}  // namespace tolvarium
