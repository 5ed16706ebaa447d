#pragma once
// The settings the front end reads at start (the stored session's e-mail, the avatar address),
// read without looking at whether the vault is unlocked.

#include <optional>
#include <string>
#include <string_view>

namespace tolvarium {

class SharedVault;

// A setting the front end reads at start (the stored e-mail, the avatar address): its value, or
// none when it is absent, empty or unreadable. Takes the Vault lock for its read; does not look at
// the lock state of the vault.
std::optional<std::string> filled_setting(SharedVault& shared, std::string_view key_name);

}  // namespace tolvarium
