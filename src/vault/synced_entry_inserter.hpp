#pragma once
// The insert of rows received from the cloud, prepared once for many: a first sync brings in
// every row of the account, and preparing the statement anew for each costs more than running it.
// Each insert is as statements::insert_synced_entry says. The connection must outlive it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vault/entry_columns.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

class SyncedEntryInserter {
public:
    static DbResult<SyncedEntryInserter> prepare(Connection& conn);

    // A new row: created_at = updated_at = synced_at = now, client time = `client_time` or that
    // same now; answers its id.
    DbResult<std::int64_t> insert(std::string_view cloud_id, const std::optional<std::string>& client_time,
                                  const EntryColumns& columns);

private:
    SyncedEntryInserter(Connection& conn, Statement stmt) : conn_(&conn), stmt_(std::move(stmt)) {}
    Connection* conn_;
    Statement stmt_;
};

}  // namespace tolvarium
