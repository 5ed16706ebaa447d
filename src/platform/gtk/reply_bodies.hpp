#pragma once
// Large replies for the page, held until the page fetches them through the program's own scheme.
//
// Handing a reply of several megabytes to the page as the argument of a script call copies it
// into a GVariant, across to the web process, into a script string, and only then parses it; a
// response body goes across once, as bytes, and the page parses it while it streams in. So a
// large reply is parked here under a fresh unguessable name, the page is told that name
// (together with the request id it answers), and fetches tolvarium://app/__reply/<name>. Each
// body is served once, only to the web view it was parked for. A reply may hold every password
// in clear (an export), so a body is dropped, its bytes overwritten, when served, when its view
// goes, when the vault is locked (drop_all_reply_bodies) and 30 s after it was parked; at most
// 64 MiB wait at once (parked_reply_store.hpp).
//
// UI thread only (where WebKit delivers scheme requests and where replies are sent).

#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <webkit2/webkit2.h>

namespace tolvarium::gtk {

// The path prefix the page fetches bodies under.
inline constexpr std::string_view kReplyBodyPath = "/__reply/";

// Parks a body for `view`, made of `pieces` (JSON text in order, moved in and never joined, so a
// reply of megabytes is not copied); answers the name the page fetches it under, or none (the
// pieces wiped) for a body larger than all that may wait at once.
std::optional<std::string> park_reply_body(WebKitWebView* view, std::vector<std::string> pieces);

// Serves the request when its path is a parked body's: the body (JSON) to its own view, or a
// refusal to any other. False, untouched, for every other path.
bool serve_reply_body(WebKitURISchemeRequest* request);

// Answers `request` with `pieces` as its JSON body, read in small pieces and each piece wiped once
// read (the same way a parked body is served).
void finish_with_json_body(WebKitURISchemeRequest* request, std::vector<std::string> pieces);

// Drops every parked body, wiping it: nothing decrypted waits for a page once the vault is locked.
void drop_all_reply_bodies();

// How many bodies are parked now, and how many were served since the start (for the checks of
// the desktop backend).
std::size_t parked_reply_bodies();
std::size_t served_reply_bodies();

}  // namespace tolvarium::gtk
