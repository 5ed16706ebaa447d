#pragma once
// One libpq connection to the stand-ins' PostgreSQL database, with JSON rows in and out.
//
// Not thread-safe on its own: one thread at a time uses it (the bookkeeping connection under the
// service state's mutex, a pooled one by the request that leased it).
// `run` answers a statement's failure as a value (the table API turns it into its error reply);
// `query` and `exec` throw it, because there a failing statement is a bug of the stand-in itself
// and the HTTP layer turns any exception into a 500 reply.

#include <nlohmann/json.hpp>

#include <expected>
#include <optional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

struct pg_conn;

namespace tolvarium::standins {

// A statement the database refused, in its own terms.
struct PgError {
    std::string sqlstate;  // "42501", "23505", ...; "" when the connection itself failed
    std::string message;
    std::string detail;
    std::string hint;
};

class PgFailure : public std::runtime_error {
public:
    explicit PgFailure(PgError error)
        : std::runtime_error("database: " + error.message), error_(std::move(error)) {}
    const PgError& error() const { return error_; }

private:
    PgError error_;
};

struct PgResult {
    std::vector<nlohmann::json> rows;  // one object per row, keyed by column name
    long long affected = 0;            // rows changed by an INSERT, UPDATE or DELETE
};

class PgConnection {
public:
    // Connects with a libpq connection string; the error names what failed.
    static std::expected<std::unique_ptr<PgConnection>, std::string> open(const std::string& conninfo);
    ~PgConnection();
    PgConnection(const PgConnection&) = delete;
    PgConnection& operator=(const PgConnection&) = delete;

    // One statement with $1..$n parameters, sent as text for the server to type (JSON strings as
    // their text, numbers and booleans as written, null as NULL, objects and arrays as their
    // JSON text). Result values: NULL as null, integers and booleans as JSON numbers and
    // booleans, json/jsonb as parsed JSON, everything else as the server prints it.
    std::expected<PgResult, PgError> run(const std::string& sql, const std::vector<nlohmann::json>& params = {});

    // The same with "?" placeholders (numbered in order), throwing PgFailure on a refusal.
    std::vector<nlohmann::json> query(const std::string& sql, const std::vector<nlohmann::json>& params = {});
    // One or more statements without parameters; throws PgFailure.
    void exec(const std::string& sql);
    // The same, for clean-up paths: failures are ignored.
    void exec_quietly(const std::string& sql) noexcept;

    // Whether a transaction is open (or failed and not yet rolled back) on this connection.
    bool in_transaction() const;
    // Whether the server is still reachable and no transaction is left open.
    bool usable() const;

private:
    explicit PgConnection(pg_conn* connection) : connection_(connection) {}
    pg_conn* connection_;
};

// A double-quoted SQL identifier, with embedded quotes doubled.
std::string quote_identifier(const std::string& name);

}  // namespace tolvarium::standins
