#include "commands/cloud_profile_commands.hpp"

#include "cloud/profile/avatar.hpp"

namespace tolvarium::commands {

CommandResult<CloudProfile> cloud_fetch_profile(SharedVault& state) { return fetch_profile(state); }

CommandResult<void> cloud_set_display_name(const std::string& name, SharedVault& state) {
    return set_display_name(state, name);
}

CommandResult<std::string> cloud_upload_avatar(const std::vector<std::uint8_t>& image_bytes, const std::string& file_name,
                                               const std::string& mime_type, SharedVault& state) {
    return upload_avatar(state, image_bytes, file_name, mime_type);
}

CommandResult<void> cloud_remove_avatar(SharedVault& state) { return remove_avatar(state); }

std::optional<std::string> vault_get_avatar(SharedVault& state) { return stored_avatar_url(state); }

}  // namespace tolvarium::commands
