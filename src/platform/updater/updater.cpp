#include "platform/updater/updater.hpp"

#include <cctype>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "platform/updater/minisign_verify.hpp"
#include "platform/updater/package_archive.hpp"
#include "platform/updater/package_file.hpp"
#include "platform/updater/package_version.hpp"
#include "platform/updater/semantic_version.hpp"
#include "support/base64.hpp"
#include "support/logging.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

constexpr const char* kUpdateTokenHeader = "X-Tolvarium-Token";
constexpr const char* kCheckFailed = "No se pudo consultar si hay actualizaciones";
constexpr const char* kDownloadInterrupted = "La descarga de la actualización se interrumpió";

bool same_header(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) return false;
    }
    return true;
}

std::string text_of(const json& object, const char* key) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Removes a staging folder whatever happens to the download.
class StagingFolder {
public:
    explicit StagingFolder(fs::path path) : path_(std::move(path)) {}
    ~StagingFolder() {
        std::error_code ec;
        fs::remove_all(path_, ec);
    }
    StagingFolder(const StagingFolder&) = delete;
    StagingFolder& operator=(const StagingFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

Updater::Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

std::expected<std::optional<UpdateOffer>, std::string> Updater::check(const HttpHeaders& headers) const {
    auto log = module_logger("updater");
    HttpHeaders sent;
    for (const auto& header : headers) {
        if (!same_header(header.first, kUpdateTokenHeader)) sent.push_back(header);
    }
    sent.emplace_back(kUpdateTokenHeader, settings_.check_token);
    // The shared client never follows a redirect, so the token goes to the feed alone.
    auto reply = HttpClient(std::chrono::seconds(30)).send(HttpRequest{HttpMethod::Get, settings_.feed_url, sent, {}});
    if (!reply) {
        log->warn("update check failed: {}", reply.error().text);
        return std::unexpected(std::string(kCheckFailed));
    }
    if (reply->status == 204) return std::nullopt;
    if (reply->status < 200 || reply->status > 299) {
        log->warn("update feed answered HTTP {}", reply->status);
        return std::unexpected(fmt::format("{} (HTTP {})", kCheckFailed, reply->status));
    }
    json manifest = json::parse(reply->body, nullptr, false);
    if (!manifest.is_object()) return std::unexpected(std::string(kCheckFailed));

    auto offered = parse_semver(text_of(manifest, "version"));
    auto running = parse_semver(settings_.current_version);
    if (!offered || !running) return std::unexpected(std::string(kCheckFailed));
    if (*offered <= *running) return std::nullopt;

    UpdateOffer offer;
    offer.version = text_of(manifest, "version");
    if (offer.version.starts_with('v')) offer.version.erase(0, 1);
    offer.notes = text_of(manifest, "notes");
    offer.date = text_of(manifest, "pub_date");
    const json platforms = manifest.value("platforms", json::object());
    if (!platforms.is_object() || !platforms.contains(kUpdatePlatform) || !platforms[kUpdatePlatform].is_object()) {
        return std::unexpected(std::string("La actualización no está disponible para este sistema"));
    }
    const json& target = platforms[kUpdatePlatform];
    offer.url = text_of(target, "url");
    if (offer.url.empty()) return std::unexpected(std::string(kCheckFailed));
    offer.signature = text_of(target, "signature");
    return offer;
}

std::expected<fs::path, std::string> Updater::download_and_install(const UpdateOffer& offer, const HttpHeaders& headers,
                                                                   const DownloadProgress& progress) const {
    auto log = module_logger("updater");
    if (offer.signature.empty()) return std::unexpected(std::string(kUpdateUnsigned));
    auto signature_file = base64_decode(offer.signature);
    if (!signature_file) return std::unexpected(std::string(kUpdateSignatureMalformed));
    const std::string signature(signature_file->begin(), signature_file->end());
    auto staging_path = settings_.installation.make_staging_folder();
    if (!staging_path) return std::unexpected(staging_path.error());
    StagingFolder staging(*staging_path);

    const fs::path package_path = staging.path() / "package";
    auto writer = PackageWriter::create(package_path, settings_.max_package_bytes);
    if (!writer) {
        log->warn("update download not started: {}", writer.error());
        return std::unexpected(std::string(kUpdateInstallFailed));
    }
    bool announced_too_large = false;
    DownloadListener listener;
    listener.started = [&](std::optional<std::uint64_t> length) {
        announced_too_large = length && *length > settings_.max_package_bytes;
        if (progress.started) progress.started(length);
    };
    listener.piece = [&](std::string_view piece) {
        if (announced_too_large || !writer->append(piece)) return false;
        if (progress.piece) progress.piece(piece.size());
        return true;
    };
    auto downloaded = http_download(offer.url, headers, std::chrono::seconds(30), listener);
    if (announced_too_large || writer->over_limit()) {
        log->warn("update {} refused: the package passes {} bytes", offer.version, settings_.max_package_bytes);
        return std::unexpected(std::string(kUpdatePackageTooLarge));
    }
    if (!downloaded) {
        log->warn("update download failed: {}", downloaded.error());
        return std::unexpected(std::string(kDownloadInterrupted));
    }
    if (auto written = writer->finish(); !written) {
        log->warn("update download not kept: {}", written.error());
        return std::unexpected(std::string(kUpdateInstallFailed));
    }
    if (progress.finished) progress.finished();

    // The bytes checked are the very bytes unpacked: one read-only mapping serves both.
    auto package = MappedPackage::open(package_path);
    if (!package) {
        log->warn("update package not readable: {}", package.error());
        return std::unexpected(std::string(kUpdateInstallFailed));
    }
    if (auto verified = verify_minisign(package->bytes(), signature, settings_.public_key); !verified) {
        log->warn("update {} refused: {}", offer.version, verified.error());
        return std::unexpected(verified.error());
    }
    const fs::path unpacked = staging.path() / "unpacked";
    std::error_code ec;
    if (!fs::create_directory(unpacked, ec)) return std::unexpected(std::string(kUpdateInstallFailed));
    if (auto unpacked_ok = unpack_package(package->bytes(), unpacked); !unpacked_ok) {
        return std::unexpected(unpacked_ok.error());
    }
    // Only what the signed package says of itself decides whether it is an update at all.
    auto version = accepted_package_version(unpacked, offer.version, settings_.current_version);
    if (!version) {
        log->warn("update {} refused: {}", offer.version, version.error());
        return std::unexpected(version.error());
    }
    auto installed = settings_.installation.install(unpacked, *version);
    if (installed) log->info("update {} installed in {}", *version, installed->string());
    return installed;
}

}  // namespace tolvarium
