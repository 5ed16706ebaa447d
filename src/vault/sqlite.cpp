#include "vault/sqlite.hpp"

#include <algorithm>
#include <utility>

#include "vault/change_stamp.hpp"

namespace tolvarium {

namespace {
DbError make_error(sqlite3* db, int code) {
    const char* msg = db != nullptr ? sqlite3_errmsg(db) : nullptr;
    // sqlite3_errmsg describes the last call on the connection; fall back to the code's text
    // when it has nothing better (for example "not an error" after a misuse).
    std::string text = msg != nullptr ? msg : sqlite3_errstr(code);
    if (text == "not an error") text = sqlite3_errstr(code);
    return DbError{code, std::move(text)};
}
}  // namespace

Connection::~Connection() {
    if (db_ != nullptr) sqlite3_close_v2(db_);
}

Connection::Connection(Connection&& other) noexcept : db_(std::exchange(other.db_, nullptr)) {}

Connection& Connection::operator=(Connection&& other) noexcept {
    if (this != &other) {
        if (db_ != nullptr) sqlite3_close_v2(db_);
        db_ = std::exchange(other.db_, nullptr);
    }
    return *this;
}

DbResult<Connection> Connection::open(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

std::string Connection::path() const {
    const char* file = db_ != nullptr ? sqlite3_db_filename(db_, "main") : nullptr;
    return file != nullptr ? std::string(file) : std::string();
}

DbResult<Connection> Connection::open_existing(const std::string& path) {
    return open_with(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX);
}

DbResult<Connection> Connection::open_with(const std::string& path, int flags) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        DbError err = make_error(db, rc);
        if (db != nullptr) sqlite3_close_v2(db);
        return std::unexpected(std::move(err));
    }
    sqlite3_extended_result_codes(db, 0);
    sqlite3_busy_timeout(db, 5000);
    if (const int registered = register_change_stamp(db); registered != SQLITE_OK) {
        DbError err = make_error(db, registered);
        sqlite3_close_v2(db);
        return std::unexpected(std::move(err));
    }
    return Connection(db);
}

DbResult<void> Connection::execute_batch(std::string_view sql) {
    const std::string owned(sql);
    char* errmsg = nullptr;
    const int rc = sqlite3_exec(db_, owned.c_str(), nullptr, nullptr, &errmsg);
    if (rc != SQLITE_OK) {
        DbError err{rc, errmsg != nullptr ? errmsg : sqlite3_errstr(rc)};
        sqlite3_free(errmsg);
        return std::unexpected(std::move(err));
    }
    return {};
}

DbResult<Statement> Connection::prepare(std::string_view sql) {
    sqlite3_stmt* stmt = nullptr;
    const int rc = sqlite3_prepare_v2(db_, sql.data(), static_cast<int>(sql.size()), &stmt, nullptr);
    if (rc != SQLITE_OK) {
        DbError err = make_error(db_, rc);
        sqlite3_finalize(stmt);
        return std::unexpected(std::move(err));
    }
    return Statement(db_, stmt);
}

std::int64_t Connection::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_); }

int Connection::changes() const { return sqlite3_changes(db_); }

DbError Connection::last_error(int code) const { return make_error(db_, code); }

Statement::~Statement() {
    if (stmt_ != nullptr) sqlite3_finalize(stmt_);
}

Statement::Statement(Statement&& other) noexcept
    : db_(std::exchange(other.db_, nullptr)),
      stmt_(std::exchange(other.stmt_, nullptr)),
      column_names_(std::move(other.column_names_)),
      name_hint_(std::exchange(other.name_hint_, 0)),
      names_unique_(other.names_unique_) {}

Statement& Statement::operator=(Statement&& other) noexcept {
    if (this != &other) {
        if (stmt_ != nullptr) sqlite3_finalize(stmt_);
        db_ = std::exchange(other.db_, nullptr);
        stmt_ = std::exchange(other.stmt_, nullptr);
        column_names_ = std::move(other.column_names_);
        other.column_names_.clear();
        name_hint_ = std::exchange(other.name_hint_, 0);
        names_unique_ = other.names_unique_;
    }
    return *this;
}

DbError Statement::error(int code) const { return make_error(db_, code); }

DbResult<void> Statement::bind(int index, std::string_view text) {
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

DbResult<void> Statement::bind_borrowed(int index, std::string_view text) {
    const int rc = sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

DbResult<void> Statement::bind(int index, std::int64_t value) {
    const int rc = sqlite3_bind_int64(stmt_, index, value);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

DbResult<void> Statement::bind_null(int index) {
    const int rc = sqlite3_bind_null(stmt_, index);
    if (rc != SQLITE_OK) return std::unexpected(error(rc));
    return {};
}

DbResult<bool> Statement::step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    return std::unexpected(error(rc));
}

DbResult<void> Statement::run() {
    for (;;) {
        auto row = step();
        if (!row) return std::unexpected(row.error());
        if (!*row) return {};
    }
}

void Statement::reset() {
    // sqlite3_reset answers the last step's error again, which the caller has had already.
    (void)sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
}

int Statement::column_count() const { return sqlite3_column_count(stmt_); }

std::optional<int> Statement::column_index(std::string_view name) const {
    const auto n = static_cast<std::size_t>(sqlite3_column_count(stmt_));
    // A re-preparation after a schema change can change the columns; their number tells.
    if (column_names_.size() != n) {
        column_names_.clear();
        for (std::size_t i = 0; i < n; ++i) {
            const char* col = sqlite3_column_name(stmt_, static_cast<int>(i));
            column_names_.emplace_back(col != nullptr ? col : "");
        }
        name_hint_ = 0;
        std::vector<std::string_view> sorted(column_names_.begin(), column_names_.end());
        std::sort(sorted.begin(), sorted.end());
        names_unique_ = std::adjacent_find(sorted.begin(), sorted.end()) == sorted.end();
    }
    if (!names_unique_) name_hint_ = 0;
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = (name_hint_ + k) % n;
        if (column_names_[i] == name) {
            name_hint_ = i + 1;
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}

int Statement::column_type(int index) const { return sqlite3_column_type(stmt_, index); }

std::string Statement::column_name(int index) const {
    const char* name = sqlite3_column_name(stmt_, index);
    return name != nullptr ? name : "";
}

std::optional<std::string> Statement::column_text(int index) const {
    if (sqlite3_column_type(stmt_, index) != SQLITE_TEXT) return std::nullopt;
    const auto* data = sqlite3_column_text(stmt_, index);
    const int size = sqlite3_column_bytes(stmt_, index);
    return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

// A list reads every column of thousands of rows through these two. Each sqlite3_column_* call
// looks the column up and settles the connection's error state again; the column's value is
// looked up once instead and read directly. The connection is opened without SQLite's mutex, and
// in that mode the value needs none (a text column is already terminated text, so reading it
// never converts or allocates).
std::optional<std::string_view> Statement::column_text_view(int index) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, index);
    if (sqlite3_value_type(value) != SQLITE_TEXT) return std::nullopt;
    const auto* data = sqlite3_value_text(value);
    const int size = sqlite3_value_bytes(value);
    return std::string_view(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
}

std::optional<std::int64_t> Statement::column_int64(int index) const {
    sqlite3_value* value = sqlite3_column_value(stmt_, index);
    if (sqlite3_value_type(value) != SQLITE_INTEGER) return std::nullopt;
    return sqlite3_value_int64(value);
}

}  // namespace tolvarium
