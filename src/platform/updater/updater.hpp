#pragma once
// The program's own updater: asks the feed for a newer version, downloads its package into a
// private staging folder (never more than a set size), checks the package's minisign signature
// and the version the package names (package_version.hpp), and only then installs it as a new
// version beside the running one (installation.hpp).
//
// The feed's manifest is {"version", "notes", "pub_date", "platforms": {"linux-x86_64":
// {"url", "signature"}}}, where "signature" is the Base64 of the package's minisign signature
// file; 204 means no update. Every failure is a Spanish text the update prompt shows as it is.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "platform/updater/http_transfer.hpp"
#include "platform/updater/installation.hpp"

namespace tolvarium {

inline constexpr const char* kUpdatePlatform = "linux-x86_64";
// Far above the program's package, yet a bound on what a feed can make the updater write.
inline constexpr std::uint64_t kMaxUpdatePackageBytes = std::uint64_t{256} << 20;

struct UpdaterSettings {
    std::string feed_url;
    std::string public_key;     // Base64 of a minisign public-key file
    std::string check_token;    // X-Tolvarium-Token
    std::string current_version;
    Installation installation;
    std::uint64_t max_package_bytes = kMaxUpdatePackageBytes;  // a longer download is refused
};

struct UpdateOffer {
    std::string version;
    std::string notes;
    std::string date;       // as the feed gave it; may be empty
    std::string url;        // the package
    std::string signature;  // Base64 of the signature file, as the feed gave it; may be empty
};

// What the download reports, in this order: started once, a piece per received chunk, finished
// once the whole package is on disk (before it is checked).
struct DownloadProgress {
    std::function<void(std::optional<std::uint64_t> length)> started;
    std::function<void(std::size_t chunk_length)> piece;
    std::function<void()> finished;
};

class Updater {
public:
    explicit Updater(UpdaterSettings settings);

    // GET the manifest with `headers` and X-Tolvarium-Token (the configured token, whatever
    // `headers` say). The offer when the feed names a higher semantic version than the running
    // one, nullopt when it names none.
    std::expected<std::optional<UpdateOffer>, std::string> check(const HttpHeaders& headers) const;

    // Downloads `offer`'s package (with `headers`) to a file, verifies its signature and the
    // version it names, and installs it; answers the new version's folder. A package longer than
    // max_package_bytes fails with kUpdatePackageTooLarge as soon as the limit is passed. On any
    // failure nothing is installed: "current" still names the version it named before and the
    // staging folder is gone.
    std::expected<std::filesystem::path, std::string> download_and_install(const UpdateOffer& offer,
                                                                           const HttpHeaders& headers,
                                                                           const DownloadProgress& progress) const;

    const UpdaterSettings& settings() const { return settings_; }

private:
    UpdaterSettings settings_;
};

}  // namespace tolvarium
