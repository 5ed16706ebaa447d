#include "vault/entry_list_rest.hpp"

#include "support/crypto/constant_time.hpp"
#include "support/crypto/secure_random.hpp"

namespace tolvarium {

void EntryListRests::drop_expired(Clock::time_point now) {
    for (auto it = held_.begin(); it != held_.end();) {
        it = now - it->second.held_at >= kLifetime ? held_.erase(it) : std::next(it);
    }
}

std::string EntryListRests::hold(Owner owner, Rest rest, Clock::time_point now) {
    drop_expired(now);
    std::string token = random_hex_token(16);
    held_.insert_or_assign(owner, Held{token, std::move(rest), now});
    return token;
}

std::optional<EntryListRests::Rest> EntryListRests::take(std::string_view token, Owner owner, Clock::time_point now) {
    drop_expired(now);
    auto it = held_.find(owner);
    if (it == held_.end() || !constant_time_equal(it->second.token, token)) return std::nullopt;
    Rest rest = std::move(it->second.rest);
    held_.erase(it);
    return rest;
}

}  // namespace tolvarium
