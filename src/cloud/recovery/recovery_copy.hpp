#pragma once
// The account's old copy of its recovery records: column `recovery_codes_json` of its
// `user_profiles` row on the backend (a JSON string holding the list's JSON text, or null once
// cleared). It dates from before the account kept its codes as hashes and is only ever cleared:
// a copy readable by address would outlive the spending of its codes.
//
// None of these may be called with the Vault lock held.

#include <string>

#include "cloud/client/backend_api.hpp"
#include "cloud/recovery/recovery_entry.hpp"

namespace tolvarium {

// PATCH /user_profiles?id=eq.{user_id} with {"recovery_codes_json": null}: the profile's old copy
// of the records goes (the codes now live as hashes, see recovery_spending.hpp). A PATCH that
// matched no row is an error: the copy would still be there. Label "borrar códigos de recuperación".
CloudResult<void> clear_profile_recovery_copy(const BackendApi& backend, const std::string& access_token,
                                              const std::string& user_id);

// The account's codes cleared everywhere: its codes on the backend retired (none can be spent
// any more; a later use hears it was replaced), then the profile's copy cleared.
CloudResult<void> clear_recovery_copy(const BackendApi& backend, const std::string& access_token,
                                      const std::string& user_id);

}  // namespace tolvarium
