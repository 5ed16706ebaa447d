#include "cloud/client/backend_client.hpp"

#include "cloud/client/backend_error.hpp"
#include "support/service_urls.hpp"

namespace tolvarium {

BackendClient BackendClient::create(std::chrono::milliseconds timeout) {
    return BackendClient(service_setting("TOLVARIUM_SUPABASE_URL", kDefaultBackendUrl),
                         service_setting("TOLVARIUM_SUPABASE_ANON_KEY", kDefaultAnonKey), timeout);
}

BackendClient::BackendClient(std::string url, std::string anon_key, std::chrono::milliseconds timeout)
    : url_(std::move(url)), anon_key_(std::move(anon_key)), http_(timeout) {}

std::vector<HttpHeader> BackendClient::headers(std::optional<std::string_view> access_token) const {
    std::vector<HttpHeader> set = {{"apikey", anon_key_}, {"Content-Type", "application/json"}};
    if (access_token) set.emplace_back("Authorization", "Bearer " + std::string(*access_token));
    return set;
}

CloudResult<HttpResponse> BackendClient::send(HttpMethod method, const std::string& url,
                                              std::optional<std::string_view> access_token,
                                              const std::optional<nlohmann::json>& body,
                                              const std::vector<HttpHeader>& extra,
                                              std::size_t reply_limit) const {
    HttpRequest request{method, url, headers(access_token), std::nullopt, reply_limit};
    request.headers.insert(request.headers.end(), extra.begin(), extra.end());
    if (body) request.body = body->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    auto reply = http_.send(request);
    if (!reply) return std::unexpected(CloudError::from_transport(reply.error()));
    return std::move(*reply);
}

CloudResult<HttpResponse> require_success(CloudResult<HttpResponse> reply, std::string_view action_label) {
    if (!reply) return reply;
    if (!reply->is_success()) return std::unexpected(map_backend_error(*reply, action_label));
    return reply;
}

CloudResult<HttpResponse> require_table_success(CloudResult<HttpResponse> reply, std::string_view action_label) {
    if (!reply) return reply;
    if (!reply->is_success()) return std::unexpected(map_table_error(*reply, action_label));
    return reply;
}

}  // namespace tolvarium
