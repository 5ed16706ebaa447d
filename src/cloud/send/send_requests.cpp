#include "cloud/send/send_requests.hpp"

#include "cloud/team/team_requests.hpp"

namespace tolvarium {

CloudResult<nlohmann::json> store_send(const BackendApi& backend, const std::string& access_token,
                                       const nlohmann::json& row) {
    auto reply = require_table_success(backend.insert_send(access_token, row), "crear send");
    if (!reply) return std::unexpected(reply.error());
    auto stored = last_returned_row(*reply, "Sin respuesta al crear send");
    if (!stored) return std::unexpected(stored.error());
    if (!stored->is_object() || !stored->contains("id") || !(*stored)["id"].is_string()) {
        return std::unexpected(CloudError::server("Send sin id"));
    }
    return stored;
}

CloudResult<nlohmann::json> read_sends(const BackendApi& backend, const std::string& access_token) {
    return read_list_reply(backend.list_sends(access_token), "listar sends");
}

CloudResult<void> remove_send(const BackendApi& backend, const std::string& access_token, const std::string& send_id) {
    auto removed = require_change(backend.delete_send(access_token, send_id), "borrar send",
                                  "No se pudo borrar el send: no existe o ya fue borrado");
    if (!removed) return std::unexpected(removed.error());
    return {};
}

}  // namespace tolvarium
