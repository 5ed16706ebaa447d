#include "cloud/team/team_changes.hpp"

#include "cloud/client/reply_json.hpp"
#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_requests.hpp"

namespace tolvarium {
namespace {

// A change that must reach one row: nothing more to answer once it did.
CloudResult<void> reached(CloudResult<nlohmann::json> row) {
    if (!row) return std::unexpected(row.error());
    return {};
}

}  // namespace

CloudResult<nlohmann::json> list_team_categories(const BackendApi& backend, const std::string& access_token) {
    return fetch_all_pages([&](const std::string& after) { return backend.team_categories_after(access_token, after); },
                           "listar categorías team");
}

CloudResult<nlohmann::json> list_team_members(const BackendApi& backend, const std::string& access_token,
                                              const std::string& category_id) {
    return fetch_all_pages(
        [&](const std::string& after) { return backend.team_members_after(access_token, category_id, after); },
        "listar miembros");
}

CloudResult<nlohmann::json> create_team_category(const BackendApi& backend, const std::string& access_token,
                                                 const nlohmann::json& row) {
    auto reply = require_table_success(backend.insert_team_category(access_token, row), "crear categoría team");
    if (!reply) return std::unexpected(reply.error());
    return last_returned_row(*reply, "Sin respuesta al crear categoría");
}

CloudResult<void> rename_team_category(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id, const std::string& name) {
    return reached(require_change(backend.update_team_category(access_token, category_id, {{"name", name}}),
                                  "renombrar categoría team",
                                  "No se pudo renombrar la categoría: no existe o no tienes permiso"));
}

CloudResult<void> delete_team_category(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id) {
    return reached(require_change(backend.delete_team_category(access_token, category_id), "eliminar categoría team",
                                  "No se pudo eliminar la categoría: no existe o no tienes permiso"));
}

CloudResult<void> update_team_entry(const BackendApi& backend, const std::string& access_token,
                                    const std::string& entry_id, const std::string& category_id,
                                    const nlohmann::json& fields) {
    return reached(require_change(backend.update_team_entry(access_token, entry_id, category_id, fields),
                                  "actualizar entrada team",
                                  "No se pudo actualizar la entrada: no existe o no tienes permiso"));
}

CloudResult<void> delete_team_entry(const BackendApi& backend, const std::string& access_token,
                                    const std::string& entry_id, const std::string& category_id) {
    return reached(require_change(backend.delete_team_entry(access_token, entry_id, category_id),
                                  "eliminar entrada team", kNoEntryDeleted));
}

CloudResult<nlohmann::json> upsert_team_invitation(const BackendApi& backend, const std::string& access_token,
                                                   const nlohmann::json& row) {
    auto reply = require_table_success(backend.upsert_team_invitation(access_token, row), "invitar miembro");
    if (!reply) return std::unexpected(reply.error());
    return last_returned_row(*reply, "Sin respuesta al invitar");
}

CloudResult<void> revoke_team_invitation(const BackendApi& backend, const std::string& access_token,
                                         const std::string& invitation_id, const std::string& category_id) {
    return reached(require_change(backend.delete_team_invitation(access_token, invitation_id, category_id),
                                  "revocar invitación", "No se pudo revocar la invitación: no existe o no tienes permiso"));
}

CloudResult<void> set_team_member_role(const BackendApi& backend, const std::string& access_token,
                                       const std::string& category_id, const std::string& member_id,
                                       const std::string& role) {
    auto reply = require_table_success(backend.set_team_member_role(access_token, category_id, member_id, role),
                                       "cambiar rol");
    if (!reply) return std::unexpected(reply.error());
    auto answer = read_reply_json(reply->body).value_or(nlohmann::json());
    if (answer.is_object() && answer.contains("error") && answer["error"].is_string()) {
        return std::unexpected(CloudError::server(answer["error"].get<std::string>()));
    }
    return {};
}

CloudResult<void> remove_team_member(const BackendApi& backend, const std::string& access_token,
                                     const std::string& category_id, const std::string& member_id) {
    return reached(require_change(backend.delete_team_member(access_token, category_id, member_id), "eliminar miembro",
                                  "No se pudo eliminar al miembro: no existe o no tienes permiso"));
}

CloudResult<void> leave_team_category(const BackendApi& backend, const std::string& access_token,
                                      const std::string& category_id) {
    auto reply = require_table_success(backend.leave_team_category(access_token, category_id), "eliminar miembro");
    if (!reply) return std::unexpected(reply.error());
    auto left = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!left.is_boolean() || !left.get<bool>()) {
        return std::unexpected(
            CloudError::message("No se pudo abandonar la categoría: no eres miembro o eres su propietario"));
    }
    return {};
}

}  // namespace tolvarium
