/*
 * Writes a page of planned steps into the vault inside a single transaction. Each step goes to the
 * deletion, insert or apply path, which converts the remote row before writing it. A failure in
 * insert or apply is logged and counted and the page continues, unless it undid the transaction; a
 * deletion's database failure ends the page. The counts in stats_ rise as rows are written, the
 * revision count in writes_ only after a commit.
 */
#include "cloud/sync/download_steps.hpp"

#include <fmt/format.h>

#include "cloud/sync/losing_secret.hpp"
#include "support/logging.hpp"
#include "vault/sync_statements.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium {

CloudResult<void> DownloadSteps::write_page(std::span<const SyncStep> steps) {
    auto transaction = WriteTransaction::begin(conn_);
    if (!transaction) return std::unexpected(CloudError::db(transaction.error().text()));
    // Both readings are taken inside the transaction, so their difference is what this page did:
    // 40 before and 43 after add 3.
    const std::int64_t revision_before = local_revision_inside(conn_, writes_);
    // What the page wrote, counted once it is committed (a commit that fails undid it).
    auto count_page = [&](std::int64_t revision_after) {
        if (writes_) writes_->local_revisions += revision_after - revision_before;
    };
    for (const SyncStep& step : steps) {
        // Cleared for each step, so a rollback is not blamed on an earlier row's failure.
        last_row_failure_.reset();
        auto r = write(step);
        // SQLite can roll back the whole transaction by itself on errors such as a full disk.
        // insert and apply report success even then, so the transaction is asked before r; going
        // on would commit each later statement on its own.
        if (!transaction->is_open()) {
            if (!r) return std::unexpected(r.error());
            return std::unexpected(last_row_failure_.value_or(
                CloudError::db(conn_.last_error(sqlite3_errcode(conn_.handle())).text())));
        }
        // The transaction is still open, so the steps before the failed one are committed, and the
        // step's error is returned whether or not that commit works.
        if (!r) {
            const std::int64_t revision_after = local_revision_inside(conn_, writes_);
            if (transaction->commit()) count_page(revision_after);
            return std::unexpected(r.error());
        }
    }
    const std::int64_t revision_after = local_revision_inside(conn_, writes_);
    if (auto committed = transaction->commit(); !committed) {
        return std::unexpected(CloudError::db(committed.error().text()));
    }
    count_page(revision_after);
    return {};
}

// Only the pass-ending failure (a local deletion that cannot be written) is returned.
CloudResult<void> DownloadSteps::write(const SyncStep& step) {
    switch (step.kind) {
        case SyncStepKind::TakeDeletion: return take_deletion(step);
        case SyncStepKind::Insert: insert(step); return {};
        case SyncStepKind::ApplyRemote: apply(step); return {};
        default: return {};
    }
}

// A later remote deletion: the entry goes to the trash with the content the deletion carried
// (the deleting device's latest version), or, when that does not decrypt here, as it is.
CloudResult<void> DownloadSteps::take_deletion(const SyncStep& step) {
    // The step must carry row, local, stamp and the row's client_updated_at: they are dereferenced
    // untested.
    const CloudEntry& row = *step.row;
    const Entry& local = *step.local;
    DbResult<bool> written = false;
    if (auto columns = local_columns_from_cloud(row, cipher_)) {
        written = apply_synced_entry_if_unchanged(conn_, local.id, *step.stamp, *row.client_updated_at, true, *columns);
    } else {
        written = mark_deleted_from_cloud_if_unchanged(conn_, local.id, *step.stamp, *row.client_updated_at);
    }
    if (!written) return std::unexpected(CloudError::db(written.error().text()));
    // False means the entry no longer matches the stamp: nothing was written, and that is no
    // error. An entry already in the trash counts as changed but not as deleted.
    if (*written) {
        ++stats_.local_rows_changed;
        if (!local.is_deleted) ++stats_.deleted;
    }
    return {};
}

void DownloadSteps::insert(const SyncStep& step) {
    const CloudEntry& row = *step.row;
    if (step.forgets_purge) (void)forget_purged_cloud_id(conn_, row.id);
    auto columns = local_columns_from_cloud(row, cipher_);
    CloudResult<void> inserted;
    if (!columns) {
        inserted = std::unexpected(columns.error());
    } else if (auto r = insert_synced(row, *columns); !r) {
        inserted = std::unexpected(CloudError::db(r.error().text()));
    }
    if (!inserted) return row_failed("Error al insertar entrada cloud {}: {}", row.id, inserted.error());
    ++stats_.downloaded;
    ++stats_.local_rows_changed;
}

void DownloadSteps::apply(const SyncStep& step) {
    const CloudEntry& row = *step.row;
    const Entry& local = *step.local;
    auto columns = local_columns_from_cloud(row, cipher_);
    // When the row has no client time, the entry's own is passed on instead.
    CloudResult<bool> applied = false;
    if (!columns) {
        applied = std::unexpected(columns.error());
    } else if (auto r = apply_synced_entry_if_unchanged(conn_, local.id, *step.stamp,
                                                        row.client_updated_at.value_or(local.client_updated_at),
                                                        false, *columns);
               !r) {
        applied = std::unexpected(CloudError::db(r.error().text()));
    } else {
        applied = *r;
    }
    if (!applied) return row_failed("Error al descargar entrada {}: {}", row.id, applied.error());
    if (!*applied) return;
    // Done only once the write took effect; local is the step's entry as read before it, so it
    // still holds the replaced password.
    if (step.keeps_losing_password) keep_local_password_that_lost(conn_, local, row, cipher_);
    ++stats_.downloaded;
    ++stats_.local_rows_changed;
}

DbResult<std::int64_t> DownloadSteps::insert_synced(const CloudEntry& row, const EntryColumns& columns) {
    // Prepared once and kept for later pages as well. If preparing fails nothing is stored, so the
    // next insert tries again.
    if (!inserter_) {
        auto prepared = SyncedEntryInserter::prepare(conn_);
        if (!prepared) return std::unexpected(prepared.error());
        inserter_.emplace(std::move(*prepared));
    }
    return inserter_->insert(row.id, row.client_updated_at, columns);
}

// A remote row that could not be brought in: logged and counted; the pass goes on.
void DownloadSteps::row_failed(std::string_view line, const std::string& row_id, CloudError error) {
    module_logger("sync")->warn(fmt::runtime(line), row_id, error.text());
    ++stats_.errors;
    last_row_failure_ = std::move(error);
}

}  // namespace tolvarium
