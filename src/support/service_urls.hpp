#pragma once
// The addresses of the outside services besides the backend: the breached-password range service,
// the media upload and the share page of sends. Each is read from its variable at every call
// (unset or not valid UTF-8 gives the built-in address; a set value is used as it stands, without
// a trailing "/").
// The worker's address is worker_base_url's.

#include <string>
#include <string_view>

#ifndef TOLVARIUM_DEFAULT_MEDIA_UPLOAD_URL
#define TOLVARIUM_DEFAULT_MEDIA_UPLOAD_URL "https://tolvarium.com/api/media-upload.php"
#endif

namespace tolvarium {

inline constexpr std::string_view kDefaultPwnedApiBaseUrl = "https://api.pwnedpasswords.com";
// The media upload: the maker's endpoint (a build setting), unless TOLVARIUM_MEDIA_URL names another.
inline constexpr std::string_view kDefaultMediaUploadUrl = TOLVARIUM_DEFAULT_MEDIA_UPLOAD_URL;
inline constexpr std::string_view kDefaultSharePageUrl = "https://tolvarium.app/share";

// The value of environment variable `name` when it is set and valid UTF-8, else `fallback`.
std::string service_setting(const char* name, std::string_view fallback);

// TOLVARIUM_PWNED_URL: the range service's base; requests go to it + "/range/" + prefix.
std::string pwned_api_base_url();

// TOLVARIUM_SHARE_URL: the share page that opens a send's link.
std::string share_page_url();

}  // namespace tolvarium
