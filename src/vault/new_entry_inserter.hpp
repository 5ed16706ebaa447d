#pragma once
// The insert of entries made on this device, prepared once for many: an import adds thousands at
// a time, and preparing the statement anew for each costs more than running it. Each insert is
// as statements::insert_entry says. The connection must outlive it.

#include <cstdint>

#include <span>

#include "vault/entry_columns.hpp"
#include "vault/entry_input.hpp"
#include "vault/sqlite.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

class NewEntryInserter {
public:
    static DbResult<NewEntryInserter> prepare(Connection& conn);

    // A new row: created_at = updated_at = client_updated_at = now; answers its id.
    DbResult<std::int64_t> insert(const EntryColumns& columns);

private:
    NewEntryInserter(Connection& conn, Statement stmt) : conn_(&conn), stmt_(std::move(stmt)) {}
    Connection* conn_;
    Statement stmt_;
};

class Vault;

// Vault::add_entry for many inputs, with one cipher and one prepared insert; answers how many were
// stored. Locked without a key. An input whose fields do not encrypt is skipped; the first
// database failure stops it (Db), the rows stored before it staying for the caller's transaction
// to keep or undo.
VaultResult<std::uint64_t> add_new_entries(Vault& vault, std::span<const EntryInput> inputs);

}  // namespace tolvarium
