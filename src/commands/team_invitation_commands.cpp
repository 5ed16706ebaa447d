#include "commands/team_invitation_commands.hpp"

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/team/invitation_mail.hpp"
#include "cloud/team/team_changes.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/uuid.hpp"

namespace tolvarium::commands {

CommandResult<nlohmann::ordered_json> team_invite(const std::string& category_id, const std::string& category_name,
                                                  const std::string& email, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto address = normalize_email(email);
    nlohmann::json body = {
        {"invitee_email", address}, {"status", "pending"}, {"team_category_id", category_id}, {"token", make_uuid_v4()}};
    auto row = upsert_team_invitation(client, token, body);
    if (!row) return std::unexpected(row.error().text());
    // The backend keeps an accepted invitation as it is when the address is invited again.
    if (read_json_string(*row, "status") == "accepted") {
        return std::unexpected(std::string("Esta dirección ya aceptó la invitación y es miembro del equipo"));
    }
    // A link without a token opens nothing: better no invitation than a dead e-mail.
    auto invitation_token = read_json_string(*row, "token");
    if (invitation_token.empty()) return std::unexpected(CloudError::server("La invitación guardada no tiene token").text());

    auto mail_failure = send_invitation_mail(token, invitation_token, address, category_name);
    track_team_change(state, "team_invite_sent");

    nlohmann::ordered_json result;
    result["token"] = invitation_token;
    result["email_sent"] = !mail_failure.has_value();
    result["email_error"] = mail_failure ? nlohmann::ordered_json(*mail_failure) : nlohmann::ordered_json(nullptr);
    return result;
}

CommandResult<nlohmann::ordered_json> team_list_invitations(const std::string& category_id, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto rows = fetch_category_rows(client, token, TeamCategoryTable::Invitations, category_id, "listar invitaciones");
    if (!rows) return std::unexpected(rows.error().text());
    sort_by_time(*rows, "created_at");
    auto out = nlohmann::ordered_json::array();
    for (const auto& row : *rows) {
        nlohmann::ordered_json invitation;
        for (const char* key : {"id", "team_category_id", "invitee_email", "status", "created_at"}) {
            invitation[key] = read_json_string(row, key);
        }
        out.push_back(std::move(invitation));
    }
    return out;
}

CommandResult<void> team_revoke_invitation(const std::string& invitation_id, const std::string& category_id,
                                           const std::string& /*invitee_email*/, SharedVault& state) {
    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto revoked = revoke_team_invitation(client, token, invitation_id, category_id);
    if (!revoked) return std::unexpected(revoked.error().text());
    track_team_change(state, "team_revoke_invitation");
    return {};
}

}  // namespace tolvarium::commands
