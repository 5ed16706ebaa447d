#pragma once
// The address the backend holds for the signed-in account: what the account password must be
// salted with. A session's own copy learns of a confirmed new address only at its next refresh,
// so anything that sets the account password reads this first.
//
// No lock; one request.

#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// The account's address as the backend's user answers it (get_user), normalised. Errors:
// from_transport; the backend's refusal (map_backend_error); Server "Respuesta inesperada de
// Supabase: usuario sin email".
CloudResult<std::string> fetch_backend_address(const BackendApi& backend, const std::string& access_token);

}  // namespace tolvarium
