#pragma once
// An account's salt, chosen once for the life of the account: every device derives the same vault
// key from the master password and this salt, so an account that has one is never given another.
// It is found in the account's metadata, else in its profile row. An account is new (has no
// vault) only when neither holds one; giving an account whose salt lives only in its profile row
// a new salt would make its synchronised entries unreadable.

#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

// A new salt: 16 random bytes, standard padded Base64 (24 characters).
std::string new_account_salt();

// `metadata_salt` when not empty; otherwise the profile row's (fetch_profile_enc_salt), "" only
// when the readable listing names none. A refused, unreadable or unanswered listing fails.
CloudResult<std::string> find_account_salt(const BackendApi& backend, const std::string& access_token,
                                           const std::string& user_id, std::string metadata_salt);

}  // namespace tolvarium
