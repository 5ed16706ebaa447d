#pragma once
// What a sync pass itself wrote, so the revision gate can tell the pass's own writes from
// another writer's: the account's stamp moves by one for every row the backend wrote for the
// pass, and the file's local revision by as much as the pass's own write transactions moved it.
// After a pass that wrote and met no other writer, the stamps are exactly the ones it started
// from plus these, and the next idle pass has nothing to list.
//
// A count that cannot be known exactly (a local revision that could not be read inside the
// transaction) makes the record unusable: `exact` turns false and the gate then keeps the stamps
// read before the pass, so the next pass looks again. A row written remotely that the pass did
// not see written (a reply lost on its way back) only makes the next pass list once more.

#include <cstdint>
#include <functional>

#include "vault/sqlite.hpp"

namespace tolvarium {

struct PassWrites {
    std::uint64_t remote_rows = 0;     // rows the backend answered as written for this pass
    std::int64_t local_revisions = 0;  // moves of the local revision by the pass's own writes
    bool exact = true;
};

// The local revision as a write transaction that is open on `conn` sees it; a file without the
// counter (or a failed read) makes `writes` inexact.
std::int64_t local_revision_inside(Connection& conn, PassWrites* writes);

// Runs `write` inside one write transaction (taken at once, so no other connection writes in
// between) and counts how far it moved the local revision. A failed begin or commit answers the
// database's error; `write`'s own failure rolls back.
DbResult<void> measured_write(Connection& conn, PassWrites* writes, const std::function<DbResult<void>()>& write);

}  // namespace tolvarium
