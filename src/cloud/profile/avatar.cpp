#include "cloud/profile/avatar.hpp"

#include <fmt/format.h>

#include "cloud/auth/with_session.hpp"
#include "cloud/client/backend_client.hpp"
#include "cloud/profile/profile.hpp"
#include "cloud/profile/upload_response.hpp"
#include "cloud/team/http_status_text.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "support/http/multipart_form.hpp"
#include "support/service_urls.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// A picture of up to 1 MiB over a slow line: longer than a backend call may take.
constexpr std::chrono::milliseconds kUploadTimeout{60000};

CloudResult<std::string> send_to_media_endpoint(const std::string& access_token, const MultipartForm& form) {
    const HttpClient http(kUploadTimeout);
    HttpRequest request{HttpMethod::Post,
                        service_setting("TOLVARIUM_MEDIA_URL", kDefaultMediaUploadUrl),
                        {{"Authorization", "Bearer " + access_token}, {"Content-Type", form.content_type()}},
                        form.body()};
    auto reply = http.send(request);
    if (!reply) return std::unexpected(CloudError::from_transport(reply.error()));
    auto answer = read_upload_response(reply->body);
    if (!answer) return std::unexpected(CloudError::server("Respuesta inesperada del servidor de media: " + answer.error()));
    if (reply->is_success() && answer->success) {
        if (!answer->url) return std::unexpected(CloudError::server("La respuesta no incluye URL"));
        return std::move(*answer->url);
    }
    return std::unexpected(CloudError::server(
        "Subida de avatar falló: " + (answer->error ? *answer->error : "HTTP " + http_status_text(reply->status))));
}

void record_avatar(SharedVault& state, const std::string& address, std::string_view telemetry_name) {
    auto vault = state.lock();
    (void)vault->set_setting("avatar_url", address);
    track_event(*vault, "feature_used", {{"name", telemetry_name}});
}

}  // namespace

std::expected<std::string, std::string> upload_avatar(SharedVault& state, const std::vector<std::uint8_t>& image,
                                                      const std::string& file_name, const std::string& mime_type) {
    if (image.size() > kLargestAvatarBytes) {
        return std::unexpected(fmt::format("Avatar demasiado grande ({} KB, máximo 1024 KB)", image.size() / 1024));
    }
    if (!mime_type.starts_with("image/")) return std::unexpected(std::string("El tipo de archivo no es una imagen"));
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    if (auto valid = check_mime_type(mime_type); !valid) {
        return std::unexpected(CloudError::server("MIME inválido: " + valid.error()).text());
    }

    MultipartForm form;
    form.add_text("source", "avatar");
    form.add_file("media", file_name, mime_type, image);
    auto address = send_to_media_endpoint(session->access_token, form);
    if (!address) return std::unexpected(address.error().text());
    if (auto saved = save_avatar_url(session->backend, session->access_token, session->user_id, *address); !saved) {
        return std::unexpected(saved.error().text());
    }
    record_avatar(state, *address, "avatar_uploaded");
    return std::move(*address);
}

std::expected<void, std::string> remove_avatar(SharedVault& state) {
    auto session = with_profile_session(state);
    if (!session) return std::unexpected(session.error());
    if (auto saved = save_avatar_url(session->backend, session->access_token, session->user_id, ""); !saved) {
        return std::unexpected(saved.error().text());
    }
    record_avatar(state, "", "avatar_removed");
    return {};
}

}  // namespace tolvarium
