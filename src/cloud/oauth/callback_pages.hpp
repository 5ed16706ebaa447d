#pragma once
// The two fixed HTML documents the loopback callback answers the browser with. Neither carries
// a script, a form or anything taken from the request: what a callback brought (an error text
// included) reaches the user only through the program's own window, as plain text.

#include <string_view>

namespace tolvarium {

// Answered to every callback of the current attempt, with a code or with an error: the
// sign-in is complete here and the program shows the outcome.
extern const std::string_view kOAuthDonePage;

// Answered to a callback that does not belong to the current attempt (no `state`, another
// attempt's, or a stray local request): nothing was taken from it.
extern const std::string_view kOAuthRefusedPage;

}  // namespace tolvarium
