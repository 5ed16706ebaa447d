#include "cloud/team/invitation_mail.hpp"

#include <fmt/format.h>

#include <cstdlib>
#include <nlohmann/json.hpp>

#include "cloud/team/http_status_text.hpp"
#include "support/logging.hpp"
#include "support/utf8.hpp"

namespace tolvarium {
namespace {

constexpr const char* kDefaultWorkerUrl = "https://tolvarium.app";

}  // namespace

std::string team_worker_base_url() {
    const char* value = std::getenv("TOLVARIUM_WORKER_URL");
    if (value == nullptr || utf8_fault(value)) return kDefaultWorkerUrl;
    return value;
}

std::optional<std::string> send_invitation_mail(const std::string& access_token, const std::string& token,
                                                const std::string& invitee_email, const std::string& category_name) {
    nlohmann::json body = {{"category_name", category_name}, {"invitee_email", invitee_email}, {"token", token}};
    HttpRequest request;
    request.method = HttpMethod::Post;
    request.url = team_worker_base_url() + "/send-team-invite";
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
