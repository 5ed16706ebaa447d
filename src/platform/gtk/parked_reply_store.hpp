#pragma once
// The bookkeeping of large page replies held until their page fetches them (reply_bodies.hpp),
// apart from the toolkit: which bodies are parked, for which view, since when and how many bytes.
//
// A reply can be a whole export with every password in clear, so a body lives only as long as
// its page can still want it: at most `lifetime` after it was parked, and only while its view is
// open and the vault unlocked (the owner of the store drops the rest). At most `max_total_bytes`
// are parked at once: the oldest bodies make room for a new one, and a body larger than the
// whole bound is not parked at all. Every body's bytes are overwritten with zeros when it is
// dropped, and handed to its page only through take(), whose caller wipes them once they are
// sent (wipe_piece).
//
// Not thread-safe: one thread (the UI thread) uses it.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium::gtk {

// Overwrites the text's bytes with zeros, in a way the compiler keeps, then empties it.
void wipe_piece(std::string& piece);

class ParkedReplyStore {
public:
    using Clock = std::chrono::steady_clock;
    // Who a body is for: the web view it answers, compared only, never followed.
    using Owner = const void*;

    struct Limits {
        std::chrono::milliseconds lifetime = std::chrono::seconds(30);
        std::size_t max_total_bytes = std::size_t{64} * 1024 * 1024;
    };

    ParkedReplyStore() = default;
    explicit ParkedReplyStore(Limits limits) : limits_(limits) {}
    ~ParkedReplyStore() { drop_all(); }
    ParkedReplyStore(const ParkedReplyStore&) = delete;
    ParkedReplyStore& operator=(const ParkedReplyStore&) = delete;

    // Parks `pieces` for `owner` under `name` (fresh and unguessable, the caller's), after
    // dropping the expired bodies and, when needed, the oldest ones until it fits. False, with
    // the pieces wiped, when the body alone is larger than the bound.
    bool park(const std::string& name, Owner owner, std::vector<std::string> pieces, Clock::time_point now);

    // The body parked under `name` for `owner` while it lives, taken out of the store; the caller
    // wipes its pieces once sent. None for an unknown, expired or another view's name (a body
    // asked for by another view stays for its own).
    std::optional<std::vector<std::string>> take(std::string_view name, Owner owner, Clock::time_point now);

    // Drops (wiping) the bodies parked longer than the lifetime, those of one owner, or all.
    void drop_expired(Clock::time_point now);
    void drop_owner(Owner owner);
    void drop_all();

    std::size_t count() const { return bodies_.size(); }
    std::size_t total_bytes() const { return total_bytes_; }
    const Limits& limits() const { return limits_; }

private:
    struct Body {
        Owner owner;
        std::vector<std::string> pieces;
        std::size_t bytes;
        Clock::time_point parked_at;
        std::uint64_t order;  // parking order, to find the oldest
    };
    using Bodies = std::map<std::string, Body, std::less<>>;

    Bodies::iterator drop(Bodies::iterator it);

    Limits limits_;
    Bodies bodies_;
    std::size_t total_bytes_ = 0;
    std::uint64_t next_order_ = 0;
};

}  // namespace tolvarium::gtk
