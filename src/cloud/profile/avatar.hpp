#pragma once
// The profile picture: stored by the maker's media-upload endpoint, which answers its public
// address; that address then goes into the profile row and the setting avatar_url. The picture
// is not resized, re-encoded or inspected here (the front end sends a square JPEG).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "support/service_urls.hpp"

namespace tolvarium {

class SharedVault;

// 1024 KB; exactly this many bytes is accepted.
inline constexpr std::size_t kLargestAvatarBytes = 1048576;

// In order: size ("Avatar demasiado grande ({} KB, máximo 1024 KB)", KB rounded down), type
// ("El tipo de archivo no es una imagen" unless it begins with "image/", case-sensitive),
// with_profile_session, the type's syntax (Server "MIME inválido: {}"), the multipart upload
// (text "source" = "avatar", file "media") with only the bearer token, no apikey; the reply read
// whatever its status (Server "Respuesta inesperada del servidor de media: {}"), a 2xx with
// success and url goes on (Server "La respuesta no incluye URL" without url), anything else is
// Server "Subida de avatar falló: {}" with the reply's error or "HTTP {code} {reason}";
// save_avatar_url; the setting avatar_url (failure ignored) and telemetry feature_used
// "avatar_uploaded". Answers the address. The caller must not hold the Vault lock.
std::expected<std::string, std::string> upload_avatar(SharedVault& state, const std::vector<std::uint8_t>& image,
                                                      const std::string& file_name, const std::string& mime_type);

// save_avatar_url with ""; then the setting avatar_url "" (failure ignored) and telemetry
// feature_used "avatar_removed".
std::expected<void, std::string> remove_avatar(SharedVault& state);

}  // namespace tolvarium
