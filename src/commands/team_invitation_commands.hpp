#pragma once
// The invitation commands of a team category. An invitation is one row per category and
// address (trimmed, lower-cased), found by its token; the e-mail that carries the token is a
// best-effort step whose outcome the result reports. The backend records the inviter (the
// caller), the audit rows, and frees the address of a membership that ended for a new invitation.

#include <nlohmann/json.hpp>
#include <string>

#include "commands/command_result.hpp"

namespace tolvarium {

struct SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

// Stores (or renews, with a fresh token) the address's pending invitation and asks the worker
// to mail it: {token, email_sent, email_error}. Fails, and mails nothing, when the stored row
// has no token or the address has already accepted.
CommandResult<nlohmann::ordered_json> team_invite(const std::string& category_id, const std::string& category_name,
                                                  const std::string& email, SharedVault& state);
// The category's invitations, oldest first, without their tokens; every page is read, and a
// refused or unreadable reply is a failure.
CommandResult<nlohmann::ordered_json> team_list_invitations(const std::string& category_id, SharedVault& state);
// Deletes one invitation of the category; fails when no invitation was deleted.
CommandResult<void> team_revoke_invitation(const std::string& invitation_id, const std::string& category_id,
                                           const std::string& invitee_email, SharedVault& state);

}  // namespace tolvarium::commands
