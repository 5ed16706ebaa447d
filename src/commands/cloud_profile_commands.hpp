#pragma once
// The profile and avatar commands (profile.hpp, avatar.hpp). All but vault_get_avatar run as
// tasks on the runtime; vault_get_avatar answers at once from the open vault's settings.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cloud/profile/profile.hpp"
#include "commands/command_result.hpp"

namespace tolvarium {

class SharedVault;

}  // namespace tolvarium

namespace tolvarium::commands {

CommandResult<CloudProfile> cloud_fetch_profile(SharedVault& state);
CommandResult<void> cloud_set_display_name(const std::string& name, SharedVault& state);
// The avatar's public address.
CommandResult<std::string> cloud_upload_avatar(const std::vector<std::uint8_t>& image_bytes, const std::string& file_name,
                                               const std::string& mime_type, SharedVault& state);
CommandResult<void> cloud_remove_avatar(SharedVault& state);
// The stored avatar address, or null.
std::optional<std::string> vault_get_avatar(SharedVault& state);

}  // namespace tolvarium::commands
