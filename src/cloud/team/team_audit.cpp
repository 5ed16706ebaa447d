#include "cloud/team/team_audit.hpp"

#include "cloud/team/team_requests.hpp"

namespace tolvarium {

nlohmann::ordered_json team_audit_entry(const nlohmann::json& row) {
    auto text_or_null = [&](std::string_view key) -> nlohmann::ordered_json {
        if (row.is_object() && row.contains(key) && row[std::string(key)].is_string()) return row[std::string(key)];
        return nullptr;
    };
    nlohmann::ordered_json entry;
    entry["id"] = read_json_string(row, "id");
    entry["actor_id"] = text_or_null("actor_id");
    entry["actor_label"] = read_json_string(row, "actor_label");
    entry["action"] = read_json_string(row, "action");
    entry["target_label"] = text_or_null("target_label");
    entry["details"] = row.is_object() && row.contains("details") ? nlohmann::ordered_json(row["details"]) : nullptr;
    entry["created_at"] = read_json_string(row, "created_at");
    return entry;
}

}  // namespace tolvarium
