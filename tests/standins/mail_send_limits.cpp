#include "mail_send_limits.hpp"

#include <algorithm>

namespace tolvarium::standins {

namespace {

constexpr auto kHour = std::chrono::hours(1);

// The service keeps one "sent at" per purpose: a sign-in code rides on the reset's.
std::string clock_of(const std::string& kind) { return kind == "magiclink" ? "recovery" : kind; }

}  // namespace

std::optional<MailSendRefusal> MailSendLimits::check(const std::string& address, const std::string& kind,
                                                     std::chrono::seconds interval, long long per_hour,
                                                     Clock::time_point now) const {
    const auto found = sent_.find(address);
    if (found == sent_.end()) return std::nullopt;
    const std::string clock = clock_of(kind);
    long long within_hour = 0;
    std::optional<Clock::time_point> last_of_kind;
    for (const auto& [sent_kind, at] : found->second) {
        if (now - at < kHour) ++within_hour;
        if (sent_kind == clock && (!last_of_kind || at > *last_of_kind)) last_of_kind = at;
    }
    if (interval.count() > 0 && last_of_kind && now - *last_of_kind < interval) {
        const auto left = std::chrono::ceil<std::chrono::seconds>(interval - (now - *last_of_kind));
        return MailSendRefusal{false, std::max<long long>(1, left.count())};
    }
    if (per_hour > 0 && within_hour >= per_hour) return MailSendRefusal{true, 0};
    return std::nullopt;
}

void MailSendLimits::record(const std::string& address, const std::string& kind, Clock::time_point now) {
    auto& sends = sent_[address];
    std::erase_if(sends, [now](const auto& send) { return now - send.second >= kHour; });
    sends.emplace_back(clock_of(kind), now);
}

void MailSendLimits::clear() { sent_.clear(); }

}  // namespace tolvarium::standins
