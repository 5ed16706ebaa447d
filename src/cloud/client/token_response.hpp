#pragma once
// TokenResponse: the account API's reply to a successful grant (password, refresh, code checks).
// Read strictly: `access_token`, `refresh_token`, `user` with `id`, `email` (texts) and
// `user_metadata` (any value, null included) must all be there; other keys are ignored; each of
// the two records may also come as an array of its values in that order. Error texts name the
// records "struct TokenResponse" and "struct UserPayload".

#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace tolvarium {

struct UserPayload {
    std::string id;
    std::string email;
    nlohmann::json user_metadata;

    // user_metadata.enc_salt when it is a non-empty text; "" otherwise.
    std::string enc_salt() const;
};

struct TokenResponse {
    std::string access_token;
    std::string refresh_token;
    UserPayload user;
};

// The reply body read as a TokenResponse, or the reader's description of what is wrong.
std::expected<TokenResponse, std::string> read_token_response(std::string_view body);

}  // namespace tolvarium
