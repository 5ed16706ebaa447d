#include "cloud/auth/mailed_codes.hpp"

#include "cloud/client/backend_error.hpp"
#include "vault/entry_search.hpp"

namespace tolvarium {

namespace {

CloudResult<void> judge_mailing(const BackendReply& reply, std::string_view label) {
    if (!reply) return std::unexpected(reply.error());
    const bool not_sent = (reply->status >= 500 && reply->status <= 599) || reply->status == 429;
    if (not_sent) return std::unexpected(map_backend_error(*reply, label));
    return {};
}

}  // namespace

CloudResult<void> request_mailed_code(const BackendApi& backend, const nlohmann::json& body, std::string_view label) {
    return judge_mailing(backend.send_mailed_code(body), label);
}

CloudResult<void> request_recovery_mail(const BackendApi& backend, const nlohmann::json& body, std::string_view label) {
    return judge_mailing(backend.send_recovery_mail(body), label);
}

CloudResult<HttpResponse> send_code_check(const BackendApi& backend, const std::string& email, std::string_view code,
                                          std::string_view type) {
    const nlohmann::json body = {{"email", email}, {"token", trim_white_space(code)}, {"type", type}};
    return require_success(backend.verify_mailed_code(body), "verificación del código");
}

CloudResult<TokenResponse> check_mailed_code(const BackendApi& backend, const std::string& email,
                                             std::string_view code, std::string_view type) {
    auto reply = send_code_check(backend, email, code, type);
    if (!reply) return std::unexpected(reply.error());
    auto token = read_token_response(reply->body);
    if (!token) return std::unexpected(CloudError::server("Respuesta inesperada de Supabase: " + token.error()));
    return std::move(*token);
}

}  // namespace tolvarium
