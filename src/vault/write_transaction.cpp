/*
 * Ties a SQLite write transaction to an object's lifetime, with conn_ marking who still owes a
 * rollback.
 */
#include "vault/write_transaction.hpp"

#include <utility>

namespace tolvarium {

DbResult<WriteTransaction> WriteTransaction::begin(Connection& conn) {
    if (auto r = conn.execute_batch("BEGIN IMMEDIATE"); !r) return std::unexpected(r.error());
    return WriteTransaction(conn);
}

WriteTransaction::~WriteTransaction() {
    if (is_open()) (void)conn_->execute_batch("ROLLBACK");
}

// Nulling the source leaves one owner, so the moved-from destructor cannot roll back the live
// transaction.
WriteTransaction::WriteTransaction(WriteTransaction&& other) noexcept : conn_(std::exchange(other.conn_, nullptr)) {}

bool WriteTransaction::is_open() const { return conn_ != nullptr && sqlite3_get_autocommit(conn_->handle()) == 0; }

DbResult<void> WriteTransaction::commit() {
    if (!is_open()) return std::unexpected(DbError{SQLITE_ERROR, "la transacción ya se deshizo"});
    auto r = conn_->execute_batch("COMMIT");
    // A failed COMMIT, for example on SQLITE_BUSY, can leave the transaction open; r keeps the
    // COMMIT's error.
    if (!r && is_open()) (void)conn_->execute_batch("ROLLBACK");
    conn_ = nullptr;
    return r;
}

}  // namespace tolvarium
