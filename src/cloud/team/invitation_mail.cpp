#include "cloud/team/invitation_mail.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "cloud/client/worker_url.hpp"
#include "cloud/team/http_status_text.hpp"
#include "support/logging.hpp"

namespace tolvarium {
std::optional<std::string> send_invitation_mail(const std::string& access_token, const std::string& token,
                                                const std::string& invitee_email, const std::string& category_name) {
    nlohmann::json body = {{"category_name", category_name}, {"invitee_email", invitee_email}, {"token", token}};
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = worker_base_url() + "/send-team-invite";
    request.headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + access_token}};
    request.body = body.dump();
    auto reply = HttpClient(kBackendTimeout).send(request);
    auto log = module_logger("team");
    if (!reply) {
        log->warn("send-team-invite no se pudo enviar: {}", reply.error().text);
        return reply.error().text;
    }
    if (!reply->is_success()) {
        auto reason = fmt::format("HTTP {}: {}", http_status_text(reply->status), reply->body);
        log->warn("send-team-invite falló: {}", reason);
        return reason;
    }
    return std::nullopt;
}

}  // namespace tolvarium
