#pragma once
// The insert of entries made on this device, prepared once for many: an import adds thousands at
// a time, and preparing the statement anew for each costs more than running it. Each insert is
// as statements::insert_entry says. The connection must outlive it.
//
// A batch goes in up to kRowsPerStatement rows per statement, in the order given (so the ids
// grow in that order, as they would one by one): running a statement has a cost of its own (its
// start, its end, the AUTOINCREMENT counter it reads and writes back) that a row then shares with
// the rest of its group. Every row of one batch carries the same time, the moment of the batch.

#include <cstdint>

#include <optional>
#include <span>

#include "vault/entry_columns.hpp"
#include "vault/entry_input.hpp"
#include "vault/sqlite.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

class NewEntryInserter {
public:
    static constexpr std::size_t kRowsPerStatement = 32;

    static DbResult<NewEntryInserter> prepare(Connection& conn);

    // A new row: created_at = updated_at = client_updated_at = now; answers its id.
    DbResult<std::int64_t> insert(const EntryColumns& columns);

    // New rows for every element of `rows`, in order, each as insert() makes it; a failure stops
    // the batch with some of its rows perhaps written, for the caller's transaction to undo.
    DbResult<void> insert_all(std::span<const EntryColumns> rows);

private:
    NewEntryInserter(Connection& conn, Statement stmt) : conn_(&conn), stmt_(std::move(stmt)) {}
    Connection* conn_;
    Statement stmt_;
    std::optional<Statement> group_;  // kRowsPerStatement rows at a time, prepared on first need
};

class Vault;

// Vault::add_entry for many inputs, with one cipher and one prepared insert; answers how many were
// stored. Locked without a key. An input whose fields do not encrypt is skipped; the first
// database failure stops it (Db), the rows stored before it staying for the caller's transaction
// to keep or undo.
VaultResult<std::uint64_t> add_new_entries(Vault& vault, std::span<const EntryInput> inputs);

}  // namespace tolvarium
