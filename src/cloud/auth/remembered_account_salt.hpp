#pragma once
// The salt an account had when it was last signed in on this device. An account's file
// "vault-{id}.db" keeps its cloud_email and cloud_enc_salt after sign-out, so a sign-in to an
// account this device has seen can start the vault-key derivation before the backend has
// answered. The salt found here is only a guess: the key that is used is always the one derived
// from the salt the backend gives, and a guess that differs from it is thrown away.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

// The non-empty cloud_enc_salt of the most recently written account file in the application-data
// directory whose cloud_email, normalised, equals `normalized_email`; none when there is no such
// file or no data folder. Only reads the files (and never creates one); a file it cannot read is
// skipped.
std::optional<std::string> remembered_account_salt(std::string_view normalized_email);

}  // namespace tolvarium
