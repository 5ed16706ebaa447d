// The access log: a short audit trail that keeps only its newest 500 rows.
#include "vault/vault.hpp"

namespace tolvarium {

nlohmann::ordered_json to_json(const AccessLogEntry& entry) {
    nlohmann::ordered_json out;
    out["id"] = entry.id;
    out["event_type"] = entry.event_type;
    out["detail"] = entry.detail;
    out["created_at"] = entry.created_at;
    return out;
}

namespace {

std::optional<AccessLogEntry> access_log_entry_from_row(const Statement& row) {
    auto id = row.column_int64(0);
    auto event_type = row.column_text(1);
    auto detail = row.column_text(2);
    auto created_at = row.column_text(3);
    if (!id || !event_type || !detail || !created_at) return std::nullopt;
    return AccessLogEntry{*id, std::move(*event_type), std::move(*detail), std::move(*created_at)};
}

}  // namespace

DbResult<void> Vault::insert_access_log(std::string_view event_type, std::string_view detail) {
    auto insert = conn_.prepare("INSERT INTO access_log (event_type, detail) VALUES (?1, ?2)");
    if (!insert) return std::unexpected(insert.error());
    if (auto r = insert->bind(1, event_type); !r) return r;
    if (auto r = insert->bind(2, detail); !r) return r;
    if (auto r = insert->run(); !r) return r;

    auto trim = conn_.prepare(
        "DELETE FROM access_log WHERE id NOT IN (SELECT id FROM access_log ORDER BY id DESC LIMIT 500)");
    if (!trim) return std::unexpected(trim.error());
    return trim->run();
}

void Vault::log_access(std::string_view event_type, std::string_view detail) {
    (void)insert_access_log(event_type, detail);
}

DbResult<std::vector<AccessLogEntry>> Vault::list_access_log(std::int64_t limit) {
    auto stmt = conn_.prepare("SELECT id, event_type, detail, created_at FROM access_log ORDER BY id DESC LIMIT ?1");
    if (!stmt) return std::unexpected(stmt.error());
    if (auto r = stmt->bind(1, limit); !r) return std::unexpected(r.error());
    std::vector<AccessLogEntry> out;
    for (;;) {
        auto row = stmt->step();
        if (!row || !*row) break;  // a failure part-way keeps what was read
        if (auto entry = access_log_entry_from_row(*stmt)) out.push_back(std::move(*entry));
    }
    return out;
}

DbResult<void> Vault::clear_access_log() {
    auto stmt = conn_.prepare("DELETE FROM access_log");
    if (!stmt) return std::unexpected(stmt.error());
    return stmt->run();
}

}  // namespace tolvarium
