#pragma once
// vault_get_stored_session_info: the e-mail address of the session stored in the open vault file,
// which tells the front end at start whether to show the unlock or the sign-in screen.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

class SharedVault;

// Setting `cloud_email`, or none when it is absent, empty or unreadable. Takes the Vault lock for
// its read; never fails.
std::optional<std::string> vault_get_stored_session_info(SharedVault& shared);

// A setting the front end reads at start (the stored e-mail, the avatar address): its value, or
// none when it is absent, empty or unreadable. Takes the Vault lock for its read; does not look at
// the lock state of the vault.
std::optional<std::string> filled_setting(SharedVault& shared, std::string_view key_name);

}  // namespace tolvarium
