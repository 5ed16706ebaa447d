#pragma once
// EntryListRests: the rows of a list read that a page has not been sent yet, held until that page
// asks for them. A page draws the rows that fit its window from the first part of one read and
// takes the rest of the very same read a moment later, so the vault is read and decrypted once.
//
// Invariants: a rest is handed out once, only to the owner it was held for (another owner's
// token finds nothing and leaves it held), never after its lifetime, and the vault empties the
// store when it locks, so nothing decrypted outlives the key. Each owner holds at most one rest:
// a newer read replaces the older one, whose rows no page can show any more. Every held text is
// zeroed as it goes (the lists' arenas zero their blocks).
// The caller holds the Vault lock.

#include <chrono>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vault/entry_list.hpp"

namespace tolvarium {

class EntryListRests {
public:
    using Clock = std::chrono::steady_clock;
    // Who a rest is for (a page's window), compared only, never followed.
    using Owner = const void*;

    // Long enough for a page to ask for the rest right after drawing the first rows.
    static constexpr std::chrono::seconds kLifetime{30};

    struct Rest {
        std::string stamp;                 // the list's stamp read before the read
        EntryList whole;                   // the read, holding every text
        std::vector<std::size_t> rows;     // the rest's rows in `whole`, in its order
    };

    // Holds `rest` for `owner` under a fresh unguessable token, which it answers; the owner's
    // earlier rest and every expired one are dropped first.
    std::string hold(Owner owner, Rest rest, Clock::time_point now);

    // The rest held under `token` for `owner` while it lives, taken out of the store; none for an
    // unknown, expired or another owner's token.
    std::optional<Rest> take(std::string_view token, Owner owner, Clock::time_point now);

    // Drops every rest.
    void clear() { held_.clear(); }
    std::size_t count() const { return held_.size(); }

private:
    struct Held {
        std::string token;
        Rest rest;
        Clock::time_point held_at;
    };
    void drop_expired(Clock::time_point now);

    std::map<Owner, Held> held_;
};

}  // namespace tolvarium
