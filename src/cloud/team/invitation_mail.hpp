#pragma once
// The invitation e-mail: the worker's send-team-invite endpoint, asked with the caller's access
// token (no API key). Best effort: the outcome is reported, never a failure of the invitation.

#include <optional>
#include <string>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

// None when the worker accepted the request; otherwise why not ("HTTP 500 Internal Server
// Error: fail", or the HTTP client's description). Logs the failure at warning level.
std::optional<std::string> send_invitation_mail(const std::string& access_token, const std::string& token,
                                                const std::string& invitee_email, const std::string& category_name);

}  // namespace tolvarium
