#include "cloud/team/team_audit.hpp"

#include "cloud/team/team_requests.hpp"
#include "cloud/team/http_status_text.hpp"
#include "support/logging.hpp"

namespace tolvarium {

void log_team_action(const BackendClient& client, const std::string& access_token, std::string_view category_id,
                     std::string_view action, std::optional<std::string> target_label, nlohmann::json details) {
    nlohmann::json body = {{"p_category_id", category_id},
                           {"p_action", action},
                           {"p_target_label", target_label ? nlohmann::json(*target_label) : nlohmann::json(nullptr)},
                           {"p_details", std::move(details)}};
    auto reply = client.send(HttpMethod::Post, client.rest_url("/rpc/log_team_action"), access_token, body);
    auto log = module_logger("team");
    if (!reply) {
        log->warn("log_team_action {} falló: {}", action, reply.error().detail());
    } else if (!reply->is_success()) {
        log->warn("log_team_action {} → HTTP {}", action, http_status_text(reply->status));
    }
}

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
