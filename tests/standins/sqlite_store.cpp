#include "sqlite_store.hpp"

#include <memory>
#include <stdexcept>

namespace tolvarium::standins {

namespace {

struct StatementCloser {
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementCloser>;

void bind(sqlite3_stmt* statement, int index, const nlohmann::json& value) {
    int rc = SQLITE_OK;
    if (value.is_null()) {
        rc = sqlite3_bind_null(statement, index);
    } else if (value.is_boolean()) {
        rc = sqlite3_bind_int64(statement, index, value.get<bool>() ? 1 : 0);
    } else if (value.is_number_integer() || value.is_number_unsigned()) {
        rc = sqlite3_bind_int64(statement, index, value.get<sqlite3_int64>());
    } else if (value.is_number_float()) {
        rc = sqlite3_bind_double(statement, index, value.get<double>());
    } else {
        const std::string text = value.is_string() ? value.get<std::string>() : value.dump();
        rc = sqlite3_bind_text(statement, index, text.data(), static_cast<int>(text.size()),
                               SQLITE_TRANSIENT);
    }
    if (rc != SQLITE_OK) throw std::runtime_error("sqlite bind failed");
}

}  // namespace

SqliteStore::SqliteStore(const std::string& path) {
    if (sqlite3_open(path.c_str(), &db_) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        throw std::runtime_error("cannot open stand-in database: " + message);
    }
    sqlite3_busy_timeout(db_, 5000);
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

void SqliteStore::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error("sqlite: " + message);
    }
}

std::vector<nlohmann::json> SqliteStore::query(const std::string& sql,
                                               const std::vector<nlohmann::json>& params) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db_, sql.c_str(), -1, &raw, nullptr) != SQLITE_OK) {
        throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db_));
    }
    Statement statement(raw);
    for (std::size_t i = 0; i < params.size(); ++i) {
        bind(raw, static_cast<int>(i + 1), params[i]);
    }
    std::vector<nlohmann::json> rows;
    for (;;) {
        const int rc = sqlite3_step(raw);
        if (rc == SQLITE_DONE) break;
        if (rc != SQLITE_ROW) {
            throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
        }
        nlohmann::json row = nlohmann::json::object();
        const int columns = sqlite3_column_count(raw);
        for (int c = 0; c < columns; ++c) {
            const char* name = sqlite3_column_name(raw, c);
            switch (sqlite3_column_type(raw, c)) {
            case SQLITE_NULL: row[name] = nullptr; break;
            case SQLITE_INTEGER: row[name] = sqlite3_column_int64(raw, c); break;
            case SQLITE_FLOAT: row[name] = sqlite3_column_double(raw, c); break;
            default: {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, c));
                row[name] = std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(raw, c)));
            }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

int SqliteStore::changes() const { return sqlite3_changes(db_); }

}  // namespace tolvarium::standins
