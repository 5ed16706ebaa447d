#pragma once
// A counter in the vault file that moves whenever an entry is added, changed or deleted, by any
// connection and any version of the program (triggers in the file move it, not the code that
// writes). A sync pass compares it with the value its last complete pass saw to tell whether
// anything local may be waiting for upload, without reading a single entry.
//
// Stamping an entry's last use alone does not move it: that is not something a pass sends.

#include <cstdint>

#include "vault/sqlite.hpp"

namespace tolvarium {

// Creates the counter and its triggers when the file has none yet; harmless when it has them.
DbResult<void> ensure_local_revision(Connection& conn);
// The counter's value; ensure_local_revision must have run on the file.
DbResult<std::int64_t> read_local_revision(Connection& conn);

}  // namespace tolvarium
