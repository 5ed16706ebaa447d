#include "vault/database_file.hpp"

#include <charconv>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/paths.hpp"
#include "support/utf8.hpp"
#include "vault/settings.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPragmas =
    "PRAGMA journal_mode=WAL; PRAGMA foreign_keys=ON; PRAGMA synchronous=NORMAL; "
    "PRAGMA cache_size=-8000; PRAGMA temp_store=MEMORY;";

constexpr std::string_view kSchema = R"sql(
CREATE TABLE IF NOT EXISTS settings (
    key TEXT PRIMARY KEY,
    value TEXT NOT NULL
);
CREATE TABLE IF NOT EXISTS entries (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    title TEXT NOT NULL,
    username TEXT DEFAULT '',
    password_enc TEXT DEFAULT '',
    url TEXT DEFAULT '',
    notes TEXT DEFAULT '',
    category TEXT DEFAULT 'General',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    cloud_id TEXT DEFAULT NULL,
    client_updated_at DATETIME DEFAULT CURRENT_TIMESTAMP,
    is_deleted INTEGER DEFAULT 0,
    synced_at DATETIME DEFAULT NULL
);
CREATE TABLE IF NOT EXISTS password_history (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    entry_id INTEGER NOT NULL,
    password_enc TEXT NOT NULL DEFAULT '',
    changed_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
CREATE INDEX IF NOT EXISTS idx_category ON entries(category);
CREATE INDEX IF NOT EXISTS idx_pw_history ON password_history(entry_id);
CREATE TABLE IF NOT EXISTS access_log (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    event_type TEXT NOT NULL,
    detail TEXT DEFAULT '',
    created_at DATETIME DEFAULT CURRENT_TIMESTAMP
);
)sql";

struct MigrationColumn {
    std::string_view name;
    std::string_view declaration;
};

constexpr MigrationColumn kMigrationColumns[] = {
    {"cloud_id", "TEXT DEFAULT NULL"},
    {"client_updated_at", "DATETIME DEFAULT NULL"},
    {"is_deleted", "INTEGER DEFAULT 0"},
    {"synced_at", "DATETIME DEFAULT NULL"},
    {"is_favorite", "INTEGER NOT NULL DEFAULT 0"},
    {"entry_type", "TEXT NOT NULL DEFAULT 'password'"},
    {"totp_secret", "TEXT NOT NULL DEFAULT ''"},
    {"custom_fields", "TEXT NOT NULL DEFAULT '[]'"},
    {"tags", "TEXT NOT NULL DEFAULT ''"},
    {"last_used_at", "DATETIME DEFAULT NULL"},
};

constexpr std::string_view kMigrationIndexes =
    "CREATE INDEX IF NOT EXISTS idx_cloud_id ON entries(cloud_id);"
    "CREATE INDEX IF NOT EXISTS idx_is_deleted ON entries(is_deleted);"
    "CREATE INDEX IF NOT EXISTS idx_client_updated ON entries(client_updated_at);"
    "CREATE INDEX IF NOT EXISTS idx_last_used ON entries(last_used_at);";

// Rows carried over from a first-version file have no client time; without one they would drop
// out of the lists and lose every sync comparison, so they take their last change time,
// written as RFC 3339 UTC like every time the program binds.
constexpr std::string_view kBackfillClientTime =
    "UPDATE entries SET client_updated_at = "
    "COALESCE(strftime('%Y-%m-%dT%H:%M:%S+00:00', updated_at), updated_at) "
    "WHERE client_updated_at IS NULL";

// "2", "+2", "10": a whole decimal number within i64, optional sign, nothing else.
bool schema_is_current(const std::optional<std::string>& version) {
    if (!version || version->empty()) return false;
    std::string_view text = *version;
    if (text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    std::int64_t value = 0;
    const auto* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end) return false;
    if (version->front() == '+' && text.front() == '-') return false;  // "+-2"
    return value >= 2;
}

// Creates every missing level of `dir`; the levels it creates are private to the user.
void create_private_directories(const fs::path& dir) {
    std::error_code ec;
    if (dir.empty() || fs::exists(dir, ec)) return;
    create_private_directories(dir.parent_path());
    if (::mkdir(dir.c_str(), 0700) == 0) return;
}

// The file is made by us, owner-only, before SQLite opens it (SQLite gives its -wal and -shm
// files the same mode).
void create_private_file(const std::string& path) {
    if (path.empty() || path == ":memory:" || path.starts_with("file:")) return;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
}

std::expected<std::string, std::string> path_text(const fs::path& path) {
    std::string text = path.string();
    if (utf8_fault(text)) return std::unexpected("Ruta de base de datos inválida");
    return text;
}

}  // namespace

std::expected<std::string, std::string> resolve_db_path() {
    auto dir = app_data_dir();
    if (!dir) return std::unexpected("unknown path");
    return path_text(*dir / "vault.db");
}

bool is_plain_account_id(std::string_view account_id) {
    if (account_id.empty()) return false;
    for (const char c : account_id) {
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
        if (!ok) return false;
    }
    return true;
}

DbResult<void> migrate(Connection& conn) {
    if (schema_is_current(read_setting(conn, "schema_version"))) return {};

    std::vector<std::string> existing;
    {
        auto info = conn.prepare("PRAGMA table_info(entries)");
        if (!info) return std::unexpected(info.error());
        for (;;) {
            auto row = info->step();
            if (!row) return std::unexpected(row.error());
            if (!*row) break;
            if (auto name = info->column_text(1)) existing.push_back(std::move(*name));
        }
    }

    bool added_client_time = false;
    for (const auto& column : kMigrationColumns) {
        if (std::find(existing.begin(), existing.end(), column.name) != existing.end()) continue;
        const std::string sql =
            "ALTER TABLE entries ADD COLUMN " + std::string(column.name) + " " + std::string(column.declaration);
        if (auto r = conn.execute_batch(sql); !r) return r;
        if (column.name == "client_updated_at") added_client_time = true;
    }
    if (added_client_time) {
        if (auto r = conn.execute_batch(kBackfillClientTime); !r) return r;
    }
    if (auto r = conn.execute_batch(kMigrationIndexes); !r) return r;
    return write_setting(conn, "schema_version", "2");
}

DbResult<Connection> open_database(const std::string& path) {
    const fs::path file(path);
    if (file.has_parent_path()) create_private_directories(file.parent_path());
    create_private_file(path);

    auto conn = Connection::open(path);
    if (!conn) return conn;
    if (auto r = conn->execute_batch(kPragmas); !r) return std::unexpected(r.error());
    if (auto r = conn->execute_batch(kSchema); !r) return std::unexpected(r.error());
    if (auto r = migrate(*conn); !r) return std::unexpected(r.error());
    return conn;
}

VaultResult<void> Vault::reopen(const std::string& path) {
    auto fresh = open_database(path);
    if (!fresh) return std::unexpected(VaultError::from_db_error(fresh.error()));
    conn_ = std::move(*fresh);
    clear_key();
    session_.reset();
    return {};
}

std::expected<void, std::string> switch_user_database(Vault& vault, std::string_view account_id) {
    if (!is_plain_account_id(account_id)) return std::unexpected("Ruta de base de datos inválida");

    auto default_path = resolve_db_path();
    if (default_path) {
        if (auto conn = open_database(*default_path)) {
            (void)write_setting(*conn, "cloud_user_id", account_id);
        }
    }

    auto dir = app_data_dir();
    if (!dir) return std::unexpected("unknown path");
    auto path = path_text(*dir / ("vault-" + std::string(account_id) + ".db"));
    if (!path) return std::unexpected(path.error());
    if (auto r = vault.reopen(*path); !r) return std::unexpected(r.error().text());
    return {};
}

std::expected<void, std::string> switch_to_local_database(Vault& vault) {
    auto path = resolve_db_path();
    if (!path) return std::unexpected(path.error());
    if (auto conn = open_database(*path)) {
        (void)remove_setting(*conn, "cloud_user_id");
    }
    if (auto r = vault.reopen(*path); !r) return std::unexpected(r.error().text());
    return {};
}

}  // namespace tolvarium
