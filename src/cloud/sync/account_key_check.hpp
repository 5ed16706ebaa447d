#pragma once
// The account's key check value on the backend (table vault_key_checks, one row per account,
// readable and writable by its owner only): which vault key is the account's current one.
//
// No lock; each call is one or two requests of the table API with the access token.

#include <optional>
#include <string>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

// The stored value, or none when the account has none yet.
// Errors: from_transport; Server "No se pudo leer la clave de la cuenta (HTTP {})"; Server for
// an unreadable reply.
CloudResult<std::optional<std::string>> fetch_account_key_check(const BackendClient& client,
                                                                const std::string& access_token,
                                                                const std::string& user_id);

// Sets the value, replacing any earlier one: the step of a master-password change that tells
// every other device that its key is stale.
CloudResult<void> publish_account_key_check(const BackendClient& client, const std::string& access_token,
                                            const std::string& user_id, const std::string& key_check);

// The value every device must compare with: the stored one, or `own` written first when the
// account has none (an existing value is never replaced here, so a device can only adopt the
// account's current key, not impose its own).
CloudResult<std::string> adopt_account_key_check(const BackendClient& client, const std::string& access_token,
                                                 const std::string& user_id, const std::string& own);

}  // namespace tolvarium
