#pragma once
// Thin RAII wrapper over the SQLite C API: a connection, a prepared statement and the database
// error value. Every statement is prepared, run and finalised by the function that needs it.

#include <cstdint>
#include <expected>
#include <optional>
#include <sqlite3.h>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// A failure of the database layer: SQLite's result code and its message.
struct DbError {
    int code = SQLITE_ERROR;
    std::string message;

    // The text shown to users inside "Error de base de datos: {}".
    const std::string& text() const { return message; }
};

template <typename T>
using DbResult = std::expected<T, DbError>;

class Statement;

class Connection {
public:
    Connection() = default;
    ~Connection();
    Connection(Connection&& other) noexcept;
    Connection& operator=(Connection&& other) noexcept;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opens read-write, creating the file, with URI names and without SQLite's own mutex
    // (the caller keeps the connection to one thread at a time); busy timeout 5000 ms.
    static DbResult<Connection> open(const std::string& path);
    // As open, but fails for a missing file instead of creating it.
    static DbResult<Connection> open_existing(const std::string& path);

    bool is_open() const { return db_ != nullptr; }
    sqlite3* handle() const { return db_; }
    // The main database's file as SQLite opened it; empty for an in-memory or closed database.
    std::string path() const;

    // Runs several ';'-separated statements; stops at the first failure.
    DbResult<void> execute_batch(std::string_view sql);
    DbResult<Statement> prepare(std::string_view sql);

    std::int64_t last_insert_rowid() const;
    int changes() const;

    // The error of the last failed call on this connection.
    DbError last_error(int code) const;

private:
    explicit Connection(sqlite3* db) : db_(db) {}
    static DbResult<Connection> open_with(const std::string& path, int flags);
    sqlite3* db_ = nullptr;
};

class Statement {
public:
    ~Statement();
    Statement(Statement&& other) noexcept;
    Statement& operator=(Statement&& other) noexcept;
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters are numbered from 1, as in "?1".
    DbResult<void> bind(int index, std::string_view text);
    // As bind, without a copy: `text` must stay alive and unchanged until the next reset().
    DbResult<void> bind_borrowed(int index, std::string_view text);
    DbResult<void> bind(int index, std::int64_t value);
    DbResult<void> bind_null(int index);

    // true: a row is ready; false: the statement is done.
    DbResult<bool> step();
    // Steps a statement that returns no rows.
    DbResult<void> run();
    // Makes the statement ready to run again with new parameters (all cleared to NULL), so that
    // a write repeated over many rows is prepared once.
    void reset();

    int column_count() const;
    // Index of the result column called `name`, if any.
    std::optional<int> column_index(std::string_view name) const;
    int column_type(int index) const;
    // The result column's name ("" when there is none).
    std::string column_name(int index) const;
    // The column as text when it holds text; NULL and other types give nothing.
    std::optional<std::string> column_text(int index) const;
    // The same without a copy: valid until the next step, reset or column call on this row.
    std::optional<std::string_view> column_text_view(int index) const;
    // The column as an integer when it holds an integer.
    std::optional<std::int64_t> column_int64(int index) const;

private:
    friend class Connection;
    Statement(sqlite3* db, sqlite3_stmt* stmt) : db_(db), stmt_(stmt) {}
    DbError error(int code) const;
    sqlite3* db_ = nullptr;
    sqlite3_stmt* stmt_ = nullptr;
    // Column names read once: a list looks up every column of every row by name. Rows are read
    // in the same order each time, so the search starts where the previous lookup ended (when
    // no name occurs twice; otherwise from the first column, so that the first match wins).
    mutable std::vector<std::string> column_names_;
    mutable std::size_t name_hint_ = 0;
    mutable bool names_unique_ = true;
};

}  // namespace tolvarium
