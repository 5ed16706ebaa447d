#pragma once
// The account's usable access token, as the sync runners ask for it: the held session's token,
// renewed first when it is about to expire (with_session), or the text of what is missing. The
// caller must not hold the Vault lock.

#include <expected>
#include <functional>
#include <string>

namespace tolvarium {

class SharedVault;

using SessionTokenGetter = std::function<std::expected<std::string, std::string>(SharedVault&)>;

// The getter every Account starts with: the sign-in's own with_session.
SessionTokenGetter held_session_token();

}  // namespace tolvarium
