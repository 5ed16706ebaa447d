#include "cloud/oauth/callback_handler.hpp"

#include "cloud/oauth/callback_pages.hpp"
#include "support/crypto/constant_time.hpp"

namespace tolvarium {
namespace {

bool same_secret(std::string_view a, std::string_view b) { return constant_time_equal(a, b); }

// The callback carries the state this server was started for, and that attempt is still the
// current one: a newer start has not replaced it.
bool belongs_to_current_attempt(const std::map<std::string, std::string>& query, OAuthShared& shared,
                                std::string_view server_state) {
    const auto state = query.find("state");
    if (state == query.end() || server_state.empty() || !same_secret(state->second, server_state)) return false;
    const std::optional<OAuthAttempt> current = shared.attempt.get();
    return current && same_secret(current->state, server_state);
}

const std::string* value_of(const std::map<std::string, std::string>& query, const char* key) {
    const auto found = query.find(key);
    return found == query.end() ? nullptr : &found->second;
}

}  // namespace

CallbackAnswer handle_oauth_callback(const std::map<std::string, std::string>& query, OAuthShared& shared,
                                     std::string_view server_state) {
    if (!belongs_to_current_attempt(query, shared, server_state)) return {400, kOAuthRefusedPage};
    if (const std::string* code = value_of(query, "code")) {
        shared.code.set(*code);
    } else if (const std::string* description = value_of(query, "error_description")) {
        shared.error.set(*description);
    } else if (const std::string* error = value_of(query, "error")) {
        shared.error.set(*error);
    } else {
        shared.error.set(std::string(kNoAuthorizationCode));
    }
    shared.announce_callback();
    return {200, kOAuthDonePage};
}

}  // namespace tolvarium
