#pragma once
// One icon asked of the public icon service. The service may answer with a redirect to where the
// image is kept; it is followed (a few hops, http and https only), which is safe for what the
// request carries (no header of the program's: no key, no token, no cookie) but not for where it
// goes: a hostile or compromised service could send every device to the services of its own
// machine or network. So the origin of the address asked (the configured service: scheme, host
// and port) is the only one trusted wherever it runs; every other hop's host is resolved here,
// refused when any of its addresses is not public (support/http/public_address.hpp), and the
// connection pinned to the addresses checked, before anything connects. The request goes direct,
// never through a proxy, which would resolve the hop out of this check's reach.

#include <optional>
#include <string>

#include "platform/session_icons.hpp"

namespace tolvarium {

// The image at `url` with its content type, or none: no connection, a status other than 2xx, a
// body over 512 KiB, more than 10 s, more than 3 redirects, or a redirect whose host has an
// address that is not public (refused before connecting).
std::optional<EntryIconImage> fetch_icon(const std::string& url);

}  // namespace tolvarium
