#pragma once
// The account's profile row in `user_profiles` (display name, avatar address) and the vault's
// copies of both in the settings `display_name` and `avatar_url`, which let the interface show
// them before the network answers.
//
// Every cloud operation first runs with_profile_session and fails with its text. Requests run
// without the Vault lock; the caller must not hold it.

#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium {

class SharedVault;

struct CloudProfile {
    std::string display_name;  // "" when the row has none
    std::string avatar_url;    // "" when the row has none
};

nlohmann::ordered_json to_json(const CloudProfile& profile);

// GET /rest/v1/user_profiles?id=eq.{id}&select=display_name,avatar_url&limit=1. A refusal or no
// row give the empty profile; a request that got no reply, a body that is no list of rows and a
// row holding neither column (kProfileRowUnreadable) fail. Writes no setting.
std::expected<CloudProfile, std::string> fetch_profile(SharedVault& state);

// PATCH the row with {"display_name": `name` trimmed} ("guardar display_name"), then the setting
// display_name (its failure: the database's own text, no telemetry), then telemetry
// feature_used "display_name_set".
std::expected<void, std::string> set_display_name(SharedVault& state, const std::string& name);

// PATCH the row with {"avatar_url": `address`} (always a text; "" removes it), "guardar
// avatar_url" on a refusal.
CloudResult<void> save_avatar_url(const BackendApi& backend, const std::string& access_token,
                                  const std::string& user_id, const std::string& address);

// Both changes ask for the stored row back: a change the backend accepted but applied to no row
// (the account has no profile row) fails with this text rather than passing for success.
inline constexpr const char* kNoProfileRow = "Tu perfil no existe en el servidor: el cambio no se guardó";

inline constexpr const char* kProfileRowUnreadable = "respuesta del perfil sin display_name ni avatar_url";

// Setting avatar_url, or none when absent or empty; takes the Vault lock for the read and does
// not look at the lock state of the vault.
std::optional<std::string> stored_avatar_url(SharedVault& state);

}  // namespace tolvarium
