#pragma once
// A write transaction on one connection, for many small writes that should share one journal
// commit and one take of the file's write lock instead of one each.
//
// begin() takes the write lock at once (BEGIN IMMEDIATE, waiting up to the busy timeout), so no
// statement inside can fail for another connection's write. Dropped without commit(), it rolls
// back. Some failures of a statement inside (a full disk, an I/O error, a trigger's ROLLBACK) make
// SQLite undo the whole transaction on its own, not only that statement: is_open() tells so, and
// from then on every write made since begin() is gone.

#include "vault/sqlite.hpp"

namespace tolvarium {

class WriteTransaction {
public:
    static DbResult<WriteTransaction> begin(Connection& conn);
    ~WriteTransaction();
    WriteTransaction(WriteTransaction&& other) noexcept;
    WriteTransaction& operator=(WriteTransaction&&) = delete;
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    // True while the writes since begin() are still pending in it (not committed, not undone).
    bool is_open() const;
    // Makes the writes durable. Fails when the transaction is no longer open, or when SQLite
    // cannot commit (the writes are then undone).
    DbResult<void> commit();

private:
    explicit WriteTransaction(Connection& conn) : conn_(&conn) {}
    Connection* conn_;  // null once committed or moved from
};

}  // namespace tolvarium
