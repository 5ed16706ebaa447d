#include "cloud/sync/new_rows_post.hpp"

#include <fmt/format.h>

#include "cloud/client/reply_json.hpp"

namespace tolvarium {

CloudResult<NewRowsReply> post_new_rows(const BackendApi& backend, const std::string& access_token,
                                                           const std::vector<nlohmann::json>& bodies,
                                                           std::string (*status_text)(long status)) {
    const nlohmann::json body(bodies);
    auto reply = backend.post_entries(access_token, body);
    if (!reply) return std::unexpected(reply.error());
    NewRowsReply answer;
    if (!reply->is_success()) {
        answer.refused = CloudError::server(fmt::format("Insert falló (HTTP {})", status_text(reply->status)));
        return answer;
    }
    const auto doc = read_reply_list(reply->body);
    if (!doc) return std::unexpected(CloudError::server("No se recibió cloud_id tras insert"));
    for (const auto& row : *doc) {
        if (row.is_object() && row.contains("id") && row["id"].is_string()) answer.created.insert(row["id"].get<std::string>());
    }
    return answer;
}

}  // namespace tolvarium
