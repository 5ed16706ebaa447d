#pragma once
// Where a signed-in account's salt is found: the account's metadata, else its profile row. An
// account is new (has no vault) only when neither holds one; giving an account whose salt lives
// only in its profile row a new salt would make its synchronised entries unreadable.

#include <string>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

// `metadata_salt` when not empty; otherwise the profile row's (fetch_profile_enc_salt), "" when
// it has none or the table refused. Fails only when the profile request got no reply.
CloudResult<std::string> find_account_salt(const BackendClient& client, const std::string& access_token,
                                           const std::string& user_id, std::string metadata_salt);

}  // namespace tolvarium
