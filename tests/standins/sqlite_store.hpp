#pragma once
// A small SQLite database for the stand-ins' state, with JSON rows in and out.
//
// One connection, owned here and closed in the destructor. Not thread-safe on its own: the
// caller serialises access (the service state's mutex does). Errors are thrown as
// std::runtime_error because a failing statement here is a bug of the stand-in itself, and the
// HTTP layer turns any exception into a 500 reply.

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <string>
#include <vector>

namespace tolvarium::standins {

class SqliteStore {
public:
    // Opens (creating when missing) the database at `path`; ":memory:" keeps it in memory.
    explicit SqliteStore(const std::string& path);
    ~SqliteStore();
    SqliteStore(const SqliteStore&) = delete;
    SqliteStore& operator=(const SqliteStore&) = delete;

    // Runs one or more statements without parameters (schema set-up).
    void exec(const std::string& sql);

    // Runs one statement with positional parameters (JSON strings, integers, booleans, null,
    // and objects/arrays bound as their JSON text); answers every result row as an object keyed
    // by column name (integers as numbers, text as strings, NULL as null).
    std::vector<nlohmann::json> query(const std::string& sql,
                                      const std::vector<nlohmann::json>& params = {});

    // Rows changed by the last INSERT, UPDATE or DELETE.
    int changes() const;

private:
    sqlite3* db_ = nullptr;
};

}  // namespace tolvarium::standins
