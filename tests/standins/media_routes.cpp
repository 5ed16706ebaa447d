// The media upload at /media (multipart: "source" = "avatar", file "media"), answering
// {"success", "url"|"error"}, and the stored files under /media/files/{id}.

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "router.hpp"
#include "support/uuid.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

constexpr std::size_t kLargestFile = 1048576;

void refuse(httplib::Response& res, int status, const std::string& error) {
    reply_json(res, status, {{"success", false}, {"error", error}});
}

void upload(ServiceState& state, const httplib::Request& req, httplib::Response& res, const Captures&) {
    const auto claims = claims_for_data(state, bearer_token(req));
    if (!claims) return refuse(res, 401, "No autorizado");
    const std::string uid = account_of(*claims);
    if (uid.empty()) return refuse(res, 401, "No autorizado");
    // The media store asks for the account's assurance like its tables do.
    if (claims->value("aal", "") != "aal2" && has_verified_factor(state, uid)) {
        return refuse(res, 403, "Verifica el segundo factor de la cuenta antes de continuar");
    }
    if (!req.is_multipart_form_data()) return refuse(res, 400, "Se esperaba multipart/form-data");
    if (!req.has_file("source") || req.get_file_value("source").content != "avatar") {
        return refuse(res, 400, "Origen no válido");
    }
    if (!req.has_file("media")) return refuse(res, 400, "Falta el archivo");
    const auto file = req.get_file_value("media");
    if (file.content_type.rfind("image/", 0) != 0) return refuse(res, 415, "Tipo de archivo no permitido");
    if (file.content.size() > kLargestFile) return refuse(res, 413, "Archivo demasiado grande");
    const std::string id = make_uuid_v4();
    state.media[id] = {file.content_type, file.content};
    reply_json(res, 200, {{"success", true}, {"url", state.base_url + "/media/files/" + id}});
}

void download(ServiceState& state, const httplib::Request&, httplib::Response& res, const Captures& captures) {
    const auto it = state.media.find(captures[0]);
    if (it == state.media.end()) {
        res.status = 404;
        res.set_content("Not Found", "text/plain");
        return;
    }
    res.status = 200;
    res.set_content(it->second.bytes, it->second.content_type);
}

}  // namespace

void add_media_routes(Router& router) {
    router.add("POST", "/media", upload);
    router.add("GET", "/media/files/([0-9a-f-]+)", download);
}

}  // namespace tolvarium::standins
