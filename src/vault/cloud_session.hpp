#pragma once
// CloudSession: the signed-in account held inside the Vault state.
// The access token lives in memory only; the other four are also stored as settings
// (cloud_refresh_token, cloud_user_id, cloud_email, cloud_enc_salt).

#include <string>

namespace tolvarium {

struct CloudSession {
    std::string access_token;
    std::string refresh_token;
    std::string user_id;
    std::string email;
    // Standard padded Base64 of the account's 16-byte enc_salt.
    std::string enc_salt;

    bool operator==(const CloudSession&) const = default;
};

}  // namespace tolvarium
