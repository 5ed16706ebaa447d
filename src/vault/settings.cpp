#include "vault/settings.hpp"

#include "vault/vault.hpp"

namespace tolvarium {

std::optional<std::string> read_setting(Connection& conn, std::string_view key) {
    auto stmt = conn.prepare("SELECT value FROM settings WHERE key=?1");
    if (!stmt || !stmt->bind(1, key)) return std::nullopt;
    auto row = stmt->step();
    if (!row || !*row) return std::nullopt;
    return stmt->column_text(0);
}

DbResult<void> write_setting(Connection& conn, std::string_view key, std::string_view value) {
    auto stmt = conn.prepare("INSERT OR REPLACE INTO settings(key, value) VALUES(?1, ?2)");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto r = stmt->bind(1, key); !r) return r;
    if (auto r = stmt->bind(2, value); !r) return r;
    return stmt->run();
}

DbResult<void> remove_setting(Connection& conn, std::string_view key) {
    auto stmt = conn.prepare("DELETE FROM settings WHERE key=?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto r = stmt->bind(1, key); !r) return r;
    return stmt->run();
}

namespace {

// The settings a derived key is checked against.
bool is_key_material(std::string_view key_name) { return key_name == "salt" || key_name == "verifier"; }

}  // namespace

std::optional<std::string> Vault::get_setting(std::string_view key_name) { return read_setting(conn_, key_name); }

DbResult<void> Vault::set_setting(std::string_view key_name, std::string_view value) {
    // Retired before the write: even a write that fails or is rolled back may have changed what
    // a derivation in flight read.
    if (is_key_material(key_name)) retire_key_tickets();
    return write_setting(conn_, key_name, value);
}

DbResult<void> Vault::delete_setting(std::string_view key_name) {
    if (is_key_material(key_name)) retire_key_tickets();
    return remove_setting(conn_, key_name);
}

}  // namespace tolvarium
