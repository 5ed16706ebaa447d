// The password history: its statements and the two operations behind the history commands.
#include "vault/password_history.hpp"

#include "support/rfc3339.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/row_reading.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

nlohmann::ordered_json to_json(const PasswordHistoryItem& item) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = item.id;
    out["entry_id"] = item.entry_id;
    out["changed_at"] = item.changed_at;
    return out;
}

DbResult<PasswordHistoryItem> history_item_from_row(const Statement& row) {
    auto id = read_int64(row, 0);
    if (!id) return std::unexpected(id.error());
    auto entry_id = read_int64(row, 1);
    if (!entry_id) return std::unexpected(entry_id.error());
    auto changed_at = read_text(row, 2);
    if (!changed_at) return std::unexpected(changed_at.error());
    return PasswordHistoryItem{*id, *entry_id, std::move(*changed_at)};
}

DbResult<HistoryPassword> history_password_from_row(const Statement& row) {
    auto id = read_int64(row, 0);
    if (!id) return std::unexpected(id.error());
    auto password = read_text(row, 1);
    if (!password) return std::unexpected(password.error());
    return HistoryPassword{*id, std::move(*password)};
}

namespace {
DbResult<std::vector<HistoryPassword>> read_history_passwords(Connection& conn, ListRule rule) {
    auto stmt = conn.prepare("SELECT id, password_enc FROM password_history");
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows<HistoryPassword>(*stmt, history_password_from_row, rule);
}
}  // namespace

DbResult<void> statements::add_password_history(Connection& conn, std::int64_t entry_id, std::string_view password_enc) {
    if (password_enc.empty()) return {};
    const std::string now = now_rfc3339();
    if (auto r = run_bound(conn, "INSERT INTO password_history (entry_id, password_enc, changed_at) VALUES (?1, ?2, ?3)",
                           {entry_id, password_enc, now});
        !r) {
        return r;
    }
    return run_bound(conn,
                     "DELETE FROM password_history WHERE entry_id=?1 AND id NOT IN ( SELECT id FROM password_history "
                     "WHERE entry_id=?1 ORDER BY changed_at DESC LIMIT 10 )",
                     {entry_id});
}

DbResult<std::vector<PasswordHistoryItem>> statements::select_password_history(Connection& conn, std::int64_t entry_id) {
    auto stmt = prepare_bound(
        conn,
        "SELECT id, entry_id, changed_at FROM password_history WHERE entry_id=?1 ORDER BY changed_at DESC LIMIT 10",
        {entry_id});
    if (!stmt) return std::unexpected(stmt.error());
    return collect_rows<PasswordHistoryItem>(*stmt, history_item_from_row, kLenientList);
}

DbResult<std::string> statements::select_history_password(Connection& conn, std::int64_t history_id,
                                                     std::int64_t entry_id) {
    return read_single_text(conn, "SELECT password_enc FROM password_history WHERE id=?1 AND entry_id=?2",
                            {history_id, entry_id});
}

DbResult<std::vector<HistoryPassword>> statements::select_history_passwords(Connection& conn) {
    return read_history_passwords(conn, kLenientList);
}

DbResult<std::vector<HistoryPassword>> statements::select_history_passwords_strict(Connection& conn) {
    return read_history_passwords(conn, kEveryRow);
}

DbResult<void> statements::update_history_password(Connection& conn, std::int64_t history_id,
                                              std::string_view password_enc) {
    return run_bound(conn, "UPDATE password_history SET password_enc=?1 WHERE id=?2", {password_enc, history_id});
}

VaultResult<std::vector<PasswordHistoryItem>> Vault::list_password_history(std::int64_t entry_id) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto items = statements::select_password_history(conn_, entry_id);
    if (!items) return std::unexpected(VaultError::from_db_error(items.error()));
    return std::move(*items);
}

VaultResult<std::string> Vault::get_history_password(std::int64_t history_id, std::int64_t entry_id) {
    if (!key_) return std::unexpected(VaultError::locked());
    auto stored = statements::select_history_password(conn_, history_id, entry_id);
    if (!stored) return std::unexpected(VaultError::from_db_error(stored.error()));
    auto plain = decrypt_field(*stored, *key_);
    if (!plain) return std::unexpected(VaultError::crypto(plain.error()));
    return std::move(*plain);
}

}  // namespace tolvarium
