#pragma once
// A counter in the vault file that moves whenever an entry is added, changed or deleted, by any
// connection and any version of the program (triggers in the file move it, not the code that
// writes). A sync pass compares it with the value its last complete pass saw to tell whether
// anything local may be waiting for upload, without reading a single entry.
//
// Stamping an entry's last use alone does not move it: that is not something a pass sends.
//
// Beside the counter the file keeps, per entry, the counter's value at the entry's latest change,
// so a pass that knows the value it last saw can ask which entries changed since, by id, instead
// of comparing every entry with the account's rows.

#include <cstdint>
#include <vector>

#include "vault/sqlite.hpp"

namespace tolvarium {

// Creates the counter and its triggers when the file has none yet; harmless when it has them.
DbResult<void> ensure_local_revision(Connection& conn);
// The counter's value; ensure_local_revision must have run on the file.
DbResult<std::int64_t> read_local_revision(Connection& conn);
// The ids of the entries changed since the counter read `revision` (and possibly the one change
// that moved it to that value), purged ones included.
DbResult<std::vector<std::int64_t>> entries_changed_since(Connection& conn, std::int64_t revision);

}  // namespace tolvarium
