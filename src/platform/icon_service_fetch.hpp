#pragma once
// One icon asked of the public icon service. The service may answer with a redirect to where the
// image is kept; it is followed (a few hops, http and https only), which is safe here because the
// request carries no header of the program's: no key, no token, no cookie.

#include <optional>
#include <string>

#include "platform/session_icons.hpp"

namespace tolvarium {

// The image at `url` with its content type, or none: no connection, a status other than 2xx, a
// body over 512 KiB, or more than 10 s.
std::optional<EntryIconImage> fetch_icon(const std::string& url);

}  // namespace tolvarium
