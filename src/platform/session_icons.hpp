#pragma once
// SessionIcons: the entry icons fetched from the icon service during this run of the program,
// kept by host and size, so that a list drawn again (after a lock and unlock, a search, rows
// scrolled back into view, the quick-access window) shows them without asking the service again.
//
// Invariants:
// - Memory only: which hosts a user has never reaches a file. The icons live until the process
//   ends; nothing lists them, so only a caller that already names a host can learn whether it
//   is kept.
// - One request per host and size at a time: callers that ask while it is on its way are
//   answered by it.
// - Only what the service answered as an image, and whose first bytes are a raster image's, is
//   kept and served, as the type its bytes show (never SVG, which can carry script, nor a page
//   labelled as an image); a failed fetch is not kept, so the next ask tries again.
// - Bounded: the icons kept take at most kMaxKeptBytes; the least recently asked go first. Only
//   the few sizes the screens draw are asked for.

#include <functional>
#include <list>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium {

// The path, on the program's own origin, at which the pages ask for an icon:
// <kIconPath>?domain=<host>&sz=<pixels>, the icon service's own query.
inline constexpr std::string_view kIconPath = "/__icon";

struct EntryIconImage {
    std::string content_type;
    std::string body;
};

// A request as the icon service understands it: its base address, the host and the pixel size.
struct IconAsk {
    std::string host;  // lower-cased, checked by SessionIcons::normalise_host
    int size = 0;      // one of SessionIcons::kScreenSizes
};

class SessionIcons {
public:
    // The pixel sizes the screens draw icons at: the list, the card, the detail (and quick access).
    static constexpr int kScreenSizes[] = {24, 32, 48};
    // The most bytes the icons kept for a run take (bodies, types and keys).
    static constexpr std::size_t kMaxKeptBytes = 8 * 1024 * 1024;
    // Blocking: the icon the service answered for the address, or none.
    using Fetch = std::function<std::optional<EntryIconImage>(const std::string& url)>;
    using Done = std::function<void(std::optional<EntryIconImage>)>;
    // Runs `work` away from the caller (a thread of its own in the program; at once in tests).
    using Spawn = std::function<void(std::function<void()> work)>;

    // `service_url` empty: no icons (every ask answers none, nothing is fetched).
    SessionIcons(std::string service_url, Fetch fetch, Spawn spawn);

    // The host as it is kept and asked for (lower-cased), or none when it is not a plain host
    // name or address literal: letters, digits, ".", "-", and ":" "[" "]" of an IPv6 literal.
    static std::optional<std::string> normalise_host(std::string_view host);
    // The service's address for `ask`: the base, then domain=<host>&sz=<size>.
    static std::string service_address(std::string_view base, const IconAsk& ask);

    // Answers `done` with the icon of `host` at `size`: at once when it is kept, else once the
    // one request for it has answered (on the thread that fetched). None for a host that is not
    // valid, a size that no screen draws, or when the service gave no image.
    void get(std::string_view host, int size, Done done);
    // The same, waiting for the answer.
    std::optional<EntryIconImage> get_blocking(std::string_view host, int size);

    // The process's icons, asking the configured service (config::favicon_service_url).
    static SessionIcons& process();

    // The bytes of the icons kept now.
    std::size_t kept_bytes() const;

private:
    void settle(const std::string& key, std::optional<EntryIconImage> icon);

    std::string service_url_;
    Fetch fetch_;
    Spawn spawn_;
    mutable std::mutex mutex_;
    struct Kept {
        EntryIconImage icon;
        std::list<std::string>::iterator in_use_order;
    };
    void keep(const std::string& key, const EntryIconImage& icon);  // the caller holds mutex_
    std::map<std::string, Kept> kept_;
    std::list<std::string> use_order_;  // most recently asked first
    std::size_t kept_bytes_ = 0;
    std::map<std::string, std::vector<Done>> waiting_;
};

// Whether a reply's content type is one of the raster image types an icon is served as.
bool is_served_icon_type(std::string_view content_type);

// The raster image type that a body's first bytes show (PNG, GIF, JPEG, ICO, WebP, BMP), or none.
std::optional<std::string_view> image_type_of(std::string_view body);

}  // namespace tolvarium
