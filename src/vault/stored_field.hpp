#pragma once
// Reading a stored secret column back to its plaintext, the one rule that the exports, the sync
// upload and the master-password change share.
//
// Every secret column holds field cipher text, with two values kept in clear on purpose: the
// empty text (the field cipher never encrypts it) and "[]" in custom_fields, the column default
// that the schema upgrade leaves in rows older than the column. Both are read as what they are;
// anything else must decrypt, or the field is unreadable (damaged, or sealed under another key).

#include <expected>
#include <string>
#include <string_view>

#include "vault/field_cipher.hpp"

namespace tolvarium {

enum class StoredColumn {
    Text,          // title, username, password_enc, url, notes, tags, totp_secret, history passwords
    CustomFields,  // custom_fields, whose clear default "[]" predates its encryption
};

// True for the values stored in clear on purpose (see above).
bool is_clear_by_design(std::string_view stored, StoredColumn column);

// The plaintext of a stored value: the clear values as they are, any other as it decrypts under
// `cipher`; fails with decrypt's reason.
std::expected<std::string, std::string> read_stored_field(FieldCipher& cipher, std::string_view stored,
                                                          StoredColumn column);

}  // namespace tolvarium
