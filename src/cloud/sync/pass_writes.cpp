#include "cloud/sync/pass_writes.hpp"

#include "vault/local_revision.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium {

std::int64_t local_revision_inside(Connection& conn, PassWrites* writes) {
    if (writes == nullptr) return 0;
    auto value = read_local_revision(conn);
    if (!value) {
        writes->exact = false;
        return 0;
    }
    return *value;
}

DbResult<void> measured_write(Connection& conn, PassWrites* writes, const std::function<DbResult<void>()>& write) {
    auto transaction = WriteTransaction::begin(conn);
    if (!transaction) return std::unexpected(transaction.error());
    const std::int64_t before = local_revision_inside(conn, writes);
    if (auto done = write(); !done) return done;
    const std::int64_t after = local_revision_inside(conn, writes);
    if (auto committed = transaction->commit(); !committed) return committed;
    if (writes != nullptr) writes->local_revisions += after - before;
    return {};
}

}  // namespace tolvarium
