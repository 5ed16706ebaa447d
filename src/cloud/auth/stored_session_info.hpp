#pragma once
// vault_get_stored_session_info: the e-mail address of the session stored in the open vault file,
// which tells the front end at start whether to show the unlock or the sign-in screen.

#include <optional>
#include <string>

namespace tolvarium {

class SharedVault;

// Setting `cloud_email`, or none when it is absent, empty or unreadable. Takes the Vault lock for
// its read; never fails.
std::optional<std::string> vault_get_stored_session_info(SharedVault& shared);

}  // namespace tolvarium
