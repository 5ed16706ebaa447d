/*
 * Supplies the application's fixed settings and a few checks that go with them. The configuration
 * is built on first use and then shared read-only; window lookups point into it, while the updater
 * settings are handed out as a copy in which environment variables may replace values. The icon is
 * drawn at compile time. The version parser and the address check depend on none of this state.
 */
#include "platform/config/app_config.hpp"

#include <charconv>
#include <cstdlib>
#include <regex>

#include "platform/app_identity.hpp"
#include "support/utf8.hpp"

namespace tolvarium::config {
namespace {

// Settings of the maker's service: where the update feed lives and the key its packages are
// signed with.
constexpr const char* kUpdateFeedUrl = "https://updates.tolvarium.com/latest.json";
// Adjacent literals join into one string, so the pieces must follow each other without separators.
constexpr const char* kUpdaterPublicKey =
    "dW50cnVzdGVkIGNvbW1lbnQ6IG1pbmlzaWduIHB1YmxpYyBrZXkgNzU3ODIyOTYxNjA0RUZBOQpSV1NwN3dRV2xpSjRkWURV"
    "dTlESjJoamRpRFVER3RpbWFnODc1ODlhdDd1R2Nrb0FsejhPQW1pYgo=";
// Shared with the feed, which answers its manifest only to requests that carry it.
constexpr const char* kUpdateCheckToken = "3FZUBafhxW8gig3rsup31H7eTPyZgrqs26JSYHMwhsgOOqtv1T3WwEMPD2cQJzRV";

// A public icon service that answers `?domain=<host>&sz=<pixels>` with the site's icon.
constexpr const char* kFaviconServiceUrl = "https://www.google.com/s2/favicons";

// The variable's value when it is set and valid text.
std::optional<std::string> env_override(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || utf8_fault(value)) return std::nullopt;
    return std::string(value);
}

// Fields not set here keep the defaults of their structs: the window is centred and visible, has
// no maximum size, and no content security policy is set.
ApplicationConfig build_config() {
    DeclaredWindow main;
    main.label = "main";
    main.url = "index.html";
    main.title = kProductName;
    main.inner_size = {1100, 700};
    main.min_inner_size = WindowSize{800, 550};
    main.background = {36, 39, 58, 255};  // #24273a, the document's own background

    ApplicationConfig config;
    config.product_name = kProductName;
    config.version = kAppVersion;
    config.identifier = kAppIdentifier;
    config.windows.push_back(std::move(main));
    config.frontend_dist = "../dist";
    config.dev_url = "http://localhost:1420";
    config.bundle.icon_files = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
                                "icons/icon.ico"};
    config.bundle.installer = "nsis";
    config.updater.endpoints = {kUpdateFeedUrl};
    config.updater.pubkey = kUpdaterPublicKey;
    config.updater.windows_install_mode = "quiet";
    config.updater.update_token = kUpdateCheckToken;
    return config;
}

// A padlock in the accent colour on a transparent ground, drawn once.
constexpr std::array<std::uint8_t, 1024> draw_icon() {
    // Zeroed pixels have alpha 0, so whatever is not painted stays transparent.
    std::array<std::uint8_t, 1024> px{};
    auto set = [&px](int x, int y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
        // Four bytes per pixel, row by row: x 7, y 9 starts at byte (9 * 16 + 7) * 4 = 604.
        std::size_t i = static_cast<std::size_t>(y * 16 + x) * 4;
        px[i] = r;
        px[i + 1] = g;
        px[i + 2] = b;
        px[i + 3] = 255;
    };
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            bool body = y >= 7 && y <= 14 && x >= 3 && x <= 12;
            bool shackle = y >= 2 && y <= 6 && (x == 5 || x == 10 || (y == 2 && x >= 5 && x <= 10));
            bool keyhole = (y == 9 || y == 10 || y == 11) && (x == 7 || x == 8);
            // The keyhole lies inside the body, so it must be tested first or the body colour
            // would cover it.
            if (keyhole) set(x, y, 36, 39, 58);
            else if (body || shackle) set(x, y, 198, 160, 246);
        }
    }
    return px;
}

constexpr std::array<std::uint8_t, 1024> kIcon = draw_icon();

}  // namespace

const ApplicationConfig& application_config() {
    static const ApplicationConfig config = build_config();
    return config;
}

UpdaterConfig effective_updater_config() {
    // A copy, so overrides never touch the shared configuration.
    UpdaterConfig updater = application_config().updater;
    // The override replaces the whole endpoint list with one address.
    if (auto url = env_override("TOLVARIUM_UPDATE_URL")) updater.endpoints = {*url};
    if (auto key = env_override("TOLVARIUM_UPDATE_PUBKEY")) updater.pubkey = *key;
    if (auto token = env_override("TOLVARIUM_UPDATE_TOKEN")) updater.update_token = *token;
    return updater;
}

const DeclaredWindow* find_declared_window(std::string_view label) {
    for (const DeclaredWindow& window : application_config().windows) {
        // The pointer stays valid after the call because it leads into the static, constant
        // configuration.
        if (window.label == label) return &window;
    }
    return nullptr;
}

std::optional<SemanticVersion> parse_semantic_version(std::string_view text) {
    SemanticVersion version;
    int* parts[] = {&version.major, &version.minor, &version.patch};
    const char* cursor = text.data();
    const char* end = text.data() + text.size();
    for (int i = 0; i < 3; ++i) {
        if (i > 0) {
            if (cursor == end || *cursor != '.') return std::nullopt;
            ++cursor;
        }
        // Needed because std::from_chars would accept a minus sign for an int.
        if (cursor == end || *cursor < '0' || *cursor > '9') return std::nullopt;
        auto [next, ec] = std::from_chars(cursor, end, *parts[i]);
        // A number too large for int fails here instead of wrapping.
        if (ec != std::errc{}) return std::nullopt;
        cursor = next;
    }
    // Refuses trailing text, such as 1.0.6-beta or 1.0.6.1.
    if (cursor != end) return std::nullopt;
    return version;
}

std::span<const std::uint8_t, 1024> window_icon_pixels() {
    return kIcon;
}

std::string favicon_service_url() {
    return env_override("TOLVARIUM_FAVICON_URL").value_or(kFaviconServiceUrl);
}

bool shell_open_allowed(std::string_view url) {
    // Compiled once and matched against the whole address, case-sensitively: tel:12 passes, tel:1
    // is one character short and TEL:12 is refused.
    static const std::regex scope(R"(^(mailto:|tel:|https?://)\w.+$)");
    return std::regex_match(url.begin(), url.end(), scope);
}

}  // namespace tolvarium::config
