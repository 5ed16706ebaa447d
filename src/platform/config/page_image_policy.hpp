#pragma once
// The Content-Security-Policy of the program's own pages, carried by every HTML page the program
// serves (the desktop's scheme and the test host alike) as its first <head> element.
//
// It restricts where images come from, and nothing else: the page's own origin, images the page
// makes itself (data: and blob:, which reach no network) and the origin of the backend's media
// address (where avatars are stored). Any other address a member writes into their profile, such
// as an avatar on a server of their choosing, is then not fetched by every other member's device.
// The icon service is not among them: entry icons come from the program's own origin, which asks
// the service itself and keeps them for the run, so no page can tell the service a host directly.

#include <string>
#include <string_view>

namespace tolvarium {

// "scheme://host[:port]" of an http(s) address, or "" when it is none.
std::string address_origin(std::string_view url);

// The policy for the given media address (which may be empty or no http(s) address, and then
// adds no source).
std::string page_image_policy(std::string_view media_url);

// The policy for the addresses this process is configured with.
std::string current_page_image_policy();

// `html` with <meta http-equiv="Content-Security-Policy" content="{policy}"> right after its
// opening <head> tag (or first of all when it has none).
std::string with_page_policy(std::string html, std::string_view policy);

}  // namespace tolvarium
