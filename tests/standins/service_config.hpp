#pragma once
// The switches the tests turn through the library or POST /__test/config.

#include <nlohmann/json.hpp>

#include <string>

namespace tolvarium::standins {

struct ServiceConfig {
    // Lifetime of issued access tokens in seconds ("exp" = now + this); may be 0 or negative to
    // hand out tokens that are already expired.
    long long token_lifetime_seconds = 3600;
    // "jwt" (default) or "opaque": opaque tokens are random texts that the stand-ins still accept,
    // so that a client never sees an "exp" it could refresh on.
    std::string token_format = "jwt";
    // A refresh grant answers a new refresh token (true) or the same one again (false).
    bool refresh_rotation = true;
    // A refresh token used a second time is refused and ends its session (true), or accepted.
    bool refresh_reuse_refused = true;
    // For this many seconds after its use, a refresh token presented again answers the token
    // issued in its place (when that one is still the session's newest) instead of counting as
    // reuse, as the hosted service does for clients whose reply was lost (its default is 10).
    long long refresh_reuse_interval_seconds = 10;
    // A direct sign-up must confirm its address by code before the password grant works; the
    // sign-up then answers the user object instead of a session.
    bool confirm_signup = false;
    // Lifetime of e-mailed codes in seconds.
    long long otp_lifetime_seconds = 3600;
    // The most rows one read of the table API answers, as the hosted service caps a listing
    // (a smaller limit or Range still asks for fewer); 0 or less: no cap.
    long long max_rows = 1000;
    // A message of one kind goes to one address at most once in this many seconds (429
    // over_email_send_rate_limit before); 0 or less: no interval.
    long long mail_send_interval_seconds = 60;
    // At most this many messages to one address within an hour; 0 or less: no bound.
    long long mail_sends_per_hour = 30;
    // An address change waits for a code from the current address as well as one from the new
    // one, as the service asks by default; off, the new address's code alone moves the account.
    bool secure_email_change = true;

    nlohmann::json to_json() const;
    // Applies the members present in `value`; answers an error text for a mistyped member.
    std::string apply(const nlohmann::json& value);
};

}  // namespace tolvarium::standins
