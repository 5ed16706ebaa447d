#pragma once
// Whether an access token must be renewed before use: only a JSON Web Token whose payload says
// it expires within 30 seconds (or an empty token). Anything that cannot be read as a JWT with
// an integer "exp" counts as fresh and is sent as it is.

#include <chrono>
#include <string_view>

namespace tolvarium {

inline constexpr std::chrono::seconds kRefreshMargin{30};

// True for an empty token, or a three-part token whose middle part is unpadded Base64url of a
// JSON object with an integer "exp" (signed 64-bit) less than 30 s after `now`.
bool token_needs_refresh(std::string_view access_token,
                         std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

}  // namespace tolvarium
