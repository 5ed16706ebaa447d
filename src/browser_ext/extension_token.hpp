#pragma once
// The extension token: the shared secret that the browser extension presents on every data
// request. It lives in setting "extension_token" of the open vault file, in clear (it must be
// readable while the vault is locked), so each vault file has its own.

#include <httplib.h>

#include <optional>
#include <string>
#include <string_view>

#include "vault/vault.hpp"

namespace tolvarium {

inline constexpr std::string_view kExtensionTokenSetting = "extension_token";

// 24 bytes from the secure generator, as 48 lower-case hexadecimal digits.
std::string generate_extension_token();

// The token a request presents: the first `x-tolvo-token` value, or, only when that header is
// missing, the first `authorization` value; refused (nullopt) when that value holds a byte other
// than visible ASCII or tab. Every leading "Bearer " is dropped, then spaces and tabs at both ends.
std::optional<std::string> presented_extension_token(const httplib::Headers& headers);

// Accepted when the presented token equals the stored, non-empty token (compared in constant
// time). Writes nothing and ignores the lock state. The caller holds the Vault lock.
bool check_extension_token(const httplib::Headers& headers, Vault& vault);

}  // namespace tolvarium
