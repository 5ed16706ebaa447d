#pragma once
// The SQLite tables that hold the stand-ins' state: accounts, sessions, codes, factors, OAuth
// flows, the mailbox, and the rows of the table API (one JSON document per row).

#include "sqlite_store.hpp"

namespace tolvarium::standins {

void create_schema(SqliteStore& store);

}  // namespace tolvarium::standins
