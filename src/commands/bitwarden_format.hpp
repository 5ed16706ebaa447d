#pragma once
// Reading the unencrypted JSON export of the Bitwarden password manager: its logins and secure
// notes become entries; every other kind of item (cards, identities, ...) is left out.

#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry_input.hpp"

namespace tolvarium {

// One EntryInput per item of `items` whose `type` is the JSON integer 1 (login) or 2 (secure
// note), in order: title from `name` ("Sin título" when missing or not a string), notes from
// `notes`, and for a login `login.username`, `login.password` and the `uri` of the first element
// of `login.uris`, and the TOTP secret `login.totp` (empty when missing or not strings).
// Category "General", kind "password" or "note", custom fields "[]", no tags.
// Errors: "JSON inválido: {the reader's description}" and
// "Formato Bitwarden no reconocido (falta 'items')" when the root is not an object holding an
// array `items`.
std::expected<std::vector<EntryInput>, std::string> read_bitwarden_export(std::string_view content);

}  // namespace tolvarium
