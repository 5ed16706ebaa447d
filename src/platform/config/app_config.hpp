#pragma once
// The application's fixed description, built once per process before any window exists: its
// identity, the one window declared from the start, where the front end comes from, the icons,
// the updater's settings and the web view's security settings. Nothing here changes at run time
// or is stored. The quick-access window is not declared here; the shell creates it when first
// shown.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tolvarium::config {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

struct WindowSize {
    int width = 0;
    int height = 0;
    friend bool operator==(const WindowSize&, const WindowSize&) = default;
};

struct DeclaredWindow {
    std::string label;
    std::string url;    // the entry document of the embedded front end
    std::string title;
    WindowSize inner_size;
    std::optional<WindowSize> min_inner_size;
    std::optional<WindowSize> max_inner_size;  // none: no maximum
    bool centered = true;                       // no explicit position
    Rgba background;                            // painted before the document has loaded
    bool created_at_start = true;
    bool visible = true;
    bool focused = true;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;  // closing only hides the window; the shell does that
    bool decorations = true;
    bool shadow = true;
    bool always_on_top = false;
    bool fullscreen = false;
    bool maximized = false;
    bool transparent = false;
    bool skip_taskbar = false;
    bool content_protected = false;  // turned on at run time when the user asks
    bool incognito = false;          // storage persists, so local-storage preferences survive
    bool zoom_hotkeys = false;
};

struct SemanticVersion {
    int major = 0, minor = 0, patch = 0;
    friend bool operator==(const SemanticVersion&, const SemanticVersion&) = default;
};

struct UpdaterConfig {
    std::vector<std::string> endpoints;  // the update feed's manifest
    std::string pubkey;                  // Base64 of a minisign public-key file
    std::string windows_install_mode;    // "quiet"
    std::string update_token;            // sent as X-Tolvarium-Token; 64 letters and digits
};

struct BundleConfig {
    std::vector<std::string> icon_files;  // relative to the native package, in this order
    std::string installer;                // "nsis"
};

struct ApplicationConfig {
    std::string product_name;
    std::string version;
    std::string identifier;  // names the data directory: must never change between versions
    std::vector<DeclaredWindow> windows;
    std::string frontend_dist;            // the build output, relative to the native package
    std::string dev_url;                  // development only; a release build never loads it
    BundleConfig bundle;
    UpdaterConfig updater;
    std::optional<std::string> content_security_policy;  // none: documents are served as built
};

// The configuration; valid by construction, the same object for the whole process.
const ApplicationConfig& application_config();

// The updater's settings for this run: the configuration's, with the feed address, the public
// key and the update-check token replaced by TOLVARIUM_UPDATE_URL, TOLVARIUM_UPDATE_PUBKEY and
// TOLVARIUM_UPDATE_TOKEN when those are set (a value that is not valid UTF-8 counts as unset).
UpdaterConfig effective_updater_config();

// The declared window with this label, or nullptr ("main" is the only one declared).
const DeclaredWindow* find_declared_window(std::string_view label);

// "1.0.6" → {1, 0, 6}; nullopt unless the text is three dot-separated decimal numbers.
std::optional<SemanticVersion> parse_semantic_version(std::string_view text);

// The window and tray icon at run time: 16 × 16 pixels, RGBA, rows top to bottom (1024 bytes).
std::span<const std::uint8_t, 1024> window_icon_pixels();

// The address of the public icon service that the entry lists show icons from, for this run:
// TOLVARIUM_FAVICON_URL when it is set (valid UTF-8; an empty value means no icons), else the
// built-in address. The page adds only the entry's host and a size to it.
std::string favicon_service_url();

// The browser-opening scope: true for addresses beginning with "mailto:", "tel:", "http://" or
// "https://" followed by a letter, digit or underscore and at least one more character.
bool shell_open_allowed(std::string_view url);

}  // namespace tolvarium::config
