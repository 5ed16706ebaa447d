#pragma once
// How often the account API mails one address, as the hosted service limits it: a message of one
// kind goes to an address at most once per interval (60 s by default), and at most a bounded
// number of messages an hour. A sign-in code and a reset share their clock, as they do on the
// service; a registration's confirmation and an address change each have their own.
//
// Not thread-safe: the caller holds ServiceState::mutex.

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tolvarium::standins {

struct MailSendRefusal {
    bool hourly = false;        // the hour's bound, not the interval
    long long seconds_left = 0; // until the interval has passed (the interval only)
};

class MailSendLimits {
public:
    using Clock = std::chrono::steady_clock;

    // Whether a message of `kind` may go to `address` now, with the interval and the hour's
    // bound given (0 or less: no limit). Changes nothing.
    std::optional<MailSendRefusal> check(const std::string& address, const std::string& kind,
                                         std::chrono::seconds interval, long long per_hour, Clock::time_point now) const;
    // Counts a message that went.
    void record(const std::string& address, const std::string& kind, Clock::time_point now);
    // Forgets every message sent so far (a test that needs a second message at once).
    void clear();

private:
    // The messages to each address, by clock, with their sending times; pruned past the hour.
    std::map<std::string, std::vector<std::pair<std::string, Clock::time_point>>> sent_;
};

}  // namespace tolvarium::standins
