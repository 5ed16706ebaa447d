#include "platform/session_icons.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <thread>

#include "platform/config/app_config.hpp"
#include "platform/icon_service_fetch.hpp"
#include "support/http/percent_encoding.hpp"

namespace tolvarium {
namespace {

constexpr std::size_t kMaxHostLength = 253;

char lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool host_character(char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == ':' || c == '[' || c == ']';
}

std::string key_of(const IconAsk& ask) { return ask.host + " " + std::to_string(ask.size); }

bool is_screen_size(int size) {
    return std::ranges::find(SessionIcons::kScreenSizes, size) != std::end(SessionIcons::kScreenSizes);
}

std::size_t cost_of(const std::string& key, const EntryIconImage& icon) {
    return key.size() + icon.content_type.size() + icon.body.size();
}

}  // namespace

bool is_served_icon_type(std::string_view content_type) {
    std::string type;
    for (char c : content_type.substr(0, content_type.find(';'))) {
        if (c != ' ' && c != '\t') type.push_back(lower_ascii(c));
    }
    for (std::string_view served : {"image/png", "image/x-icon", "image/vnd.microsoft.icon", "image/jpeg", "image/gif",
                                    "image/webp", "image/bmp"}) {
        if (type == served) return true;
    }
    return false;
}

std::optional<std::string_view> image_type_of(std::string_view body) {
    using namespace std::string_view_literals;
    if (body.starts_with("\x89PNG\r\n\x1a\n"sv)) return "image/png";
    if (body.starts_with("GIF87a"sv) || body.starts_with("GIF89a"sv)) return "image/gif";
    if (body.starts_with("\xFF\xD8\xFF"sv)) return "image/jpeg";
    if (body.starts_with("\x00\x00\x01\x00"sv)) return "image/x-icon";
    if (body.size() >= 12 && body.starts_with("RIFF"sv) && body.substr(8, 4) == "WEBP"sv) return "image/webp";
    if (body.starts_with("BM"sv)) return "image/bmp";
    return std::nullopt;
}

SessionIcons::SessionIcons(std::string service_url, Fetch fetch, Spawn spawn)
    : service_url_(std::move(service_url)), fetch_(std::move(fetch)), spawn_(std::move(spawn)) {}

std::optional<std::string> SessionIcons::normalise_host(std::string_view host) {
    if (host.empty() || host.size() > kMaxHostLength) return std::nullopt;
    std::string out;
    out.reserve(host.size());
    for (char c : host) {
        const char l = lower_ascii(c);
        if (!host_character(l)) return std::nullopt;
        out.push_back(l);
    }
    return out;
}

std::string SessionIcons::service_address(std::string_view base, const IconAsk& ask) {
    std::string url(base);
    url += base.find('?') == std::string_view::npos ? '?' : '&';
    url += "domain=" + percent_encode(ask.host) + "&sz=" + std::to_string(ask.size);
    return url;
}

void SessionIcons::get(std::string_view host, int size, Done done) {
    auto normal = normalise_host(host);
    if (!normal || !is_screen_size(size) || service_url_.empty()) return done(std::nullopt);
    const IconAsk ask{std::move(*normal), size};
    const std::string key = key_of(ask);
    {
        std::unique_lock lock(mutex_);
        if (auto kept = kept_.find(key); kept != kept_.end()) {
            use_order_.splice(use_order_.begin(), use_order_, kept->second.in_use_order);
            EntryIconImage icon = kept->second.icon;
            lock.unlock();
            return done(std::move(icon));
        }
        auto& waiters = waiting_[key];
        waiters.push_back(std::move(done));
        if (waiters.size() > 1) return;  // the request on its way answers this one too
    }
    spawn_([this, key, url = service_address(service_url_, ask)] {
        auto icon = fetch_(url);
        const auto shown = icon ? image_type_of(icon->body) : std::nullopt;
        if (icon && (!is_served_icon_type(icon->content_type) || !shown)) icon.reset();
        if (icon) icon->content_type = std::string(*shown);
        settle(key, std::move(icon));
    });
}

void SessionIcons::settle(const std::string& key, std::optional<EntryIconImage> icon) {
    std::vector<Done> waiters;
    {
        std::lock_guard lock(mutex_);
        if (icon) keep(key, *icon);
        if (auto it = waiting_.find(key); it != waiting_.end()) {
            waiters = std::move(it->second);
            waiting_.erase(it);
        }
    }
    for (auto& done : waiters) done(icon);
}

void SessionIcons::keep(const std::string& key, const EntryIconImage& icon) {
    const std::size_t cost = cost_of(key, icon);
    if (cost > kMaxKeptBytes || kept_.contains(key)) return;
    use_order_.push_front(key);
    kept_.emplace(key, Kept{icon, use_order_.begin()});
    kept_bytes_ += cost;
    while (kept_bytes_ > kMaxKeptBytes) {
        const auto oldest = kept_.find(use_order_.back());
        kept_bytes_ -= cost_of(oldest->first, oldest->second.icon);
        kept_.erase(oldest);
        use_order_.pop_back();
    }
}

std::optional<EntryIconImage> SessionIcons::get_blocking(std::string_view host, int size) {
    struct Answer {
        std::mutex mutex;
        std::condition_variable ready;
        bool done = false;
        std::optional<EntryIconImage> icon;
    };
    auto answer = std::make_shared<Answer>();
    get(host, size, [answer](std::optional<EntryIconImage> icon) {
        std::lock_guard lock(answer->mutex);
        answer->icon = std::move(icon);
        answer->done = true;
        answer->ready.notify_all();
    });
    std::unique_lock lock(answer->mutex);
    answer->ready.wait(lock, [&] { return answer->done; });
    return std::move(answer->icon);
}

std::size_t SessionIcons::kept_bytes() const {
    std::lock_guard lock(mutex_);
    return kept_bytes_;
}

SessionIcons& SessionIcons::process() {
    // Lives for the process: fetching threads may still answer while it ends.
    static SessionIcons* icons = new SessionIcons(
        config::favicon_service_url(), &fetch_icon,
        [](std::function<void()> work) { std::thread(std::move(work)).detach(); });
    return *icons;
}

}  // namespace tolvarium
