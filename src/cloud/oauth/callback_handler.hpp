#pragma once
// What the loopback callback does with one GET /callback: it belongs to the current attempt only
// when its `state` equals both the state of the server it reached and the state the shared
// attempt holds now; then its code or error goes into OAuthShared and everyone waiting is woken.
// Anything else (no state, an older attempt's, a stray local request) changes nothing.

#include <map>
#include <string>
#include <string_view>

#include "cloud/oauth/oauth_shared.hpp"

namespace tolvarium {

inline constexpr std::string_view kNoAuthorizationCode = "No se recibió el código de autorización";

struct CallbackAnswer {
    int status = 200;        // 200 with kOAuthDonePage, 400 with kOAuthRefusedPage
    std::string_view page;   // always sent as "text/html; charset=utf-8"
};

// `query` is the decoded query string (decode_form_query). For the current attempt: key `code`
// present: `code` becomes its value (the empty one too), `error` stays; otherwise `error` becomes
// `error_description`, else `error`, else kNoAuthorizationCode, and `code` stays. Then
// `received` is set and the callback announced; the answer is 200 and the done page either way.
// Not the current attempt: nothing changes; 400 and the refused page.
CallbackAnswer handle_oauth_callback(const std::map<std::string, std::string>& query, OAuthShared& shared,
                                     std::string_view server_state);

}  // namespace tolvarium
