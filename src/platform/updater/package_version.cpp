/*
 * Reads the version an unpacked package states about itself and accepts it only if it is newer
 * than the running program and equals the offered one. The three texts are compared as parsed
 * versions, not as strings. The unpacked folder is only read, so a refusal leaves it unchanged.
 */
#include "platform/updater/package_version.hpp"

#include <fstream>

#include "platform/updater/semantic_version.hpp"

namespace tolvarium {
namespace {

// The text is a short line; anything much longer is not a version file.
constexpr std::size_t kMaxVersionFile = 256;

std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

}  // namespace

std::expected<std::string, std::string> accepted_package_version(const std::filesystem::path& unpacked,
                                                                 std::string_view offered, std::string_view running) {
    const std::filesystem::path file = unpacked / kPackageVersionFile;
    std::error_code ec;
    // symlink_status does not follow links, so a link named like the version file counts as
    // missing.
    if (!std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) {
        return std::unexpected(std::string(kUpdateVersionMissing));
    }
    std::ifstream in(file, std::ios::binary);
    std::string text;
    // One byte above the limit is requested: 256 bytes pass, while a longer file yields 257 and is
    // refused without being read further.
    text.resize(kMaxVersionFile + 1);
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxVersionFile) return std::unexpected(std::string(kUpdateVersionMissing));
    text = trimmed(std::move(text));

    auto packaged = parse_semver(text);
    if (!packaged) return std::unexpected(std::string(kUpdateVersionMissing));
    auto current = parse_semver(running);
    // A running version that cannot be parsed also refuses the package, since nothing shows that
    // it is newer.
    if (!current || *packaged <= *current) return std::unexpected(std::string(kUpdateNotNewer));
    auto announced = parse_semver(offered);
    if (!announced || *announced != *packaged) return std::unexpected(std::string(kUpdateVersionMismatch));
    // "v1.4.0" is returned as "1.4.0".
    if (text.starts_with('v')) text.erase(0, 1);
    return text;
}

}  // namespace tolvarium
