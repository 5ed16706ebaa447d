/*
 * Turns a compressed package held in memory into files below a target folder. gunzip inflates the
 * whole archive first, then unpack_package walks the tar blocks: it checks each header's checksum
 * and size, works out the member's name, and passes that through safe_relative before a folder or
 * file is made. `rest` holds what has not been read yet and moves past a member before the member
 * is handled. The first failure ends the walk, and what was written until then stays for the
 * caller to discard.
 */
#include "platform/updater/package_archive.hpp"

#include <array>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace tolvarium {
namespace {

namespace fs = std::filesystem;

// tar is laid out in blocks of this size: one for a member's header, then its content padded to
// whole blocks.
constexpr std::size_t kBlock = 512;
// Far above any real package of the program, yet a bound on what a damaged stream may inflate to.
constexpr std::size_t kMaxUnpacked = std::size_t{2} << 30;

std::expected<std::string, std::string> gunzip(std::string_view compressed) {
    z_stream stream{};
    // Adding 16 makes zlib expect a gzip wrapper, whose checksum and length it verifies at the end
    // of the stream.
    if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::unexpected(std::string(kUpdatePackageDamaged));
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    stream.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    std::array<char, 64 * 1024> buffer{};
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer.data());
        stream.avail_out = static_cast<uInt>(buffer.size());
        rc = inflate(&stream, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        out.append(buffer.data(), buffer.size() - stream.avail_out);
        // Output past the bound is refused, at most one buffer late. Z_OK with no input left and
        // room still in the buffer means the stream was cut short. A full buffer may hide pending
        // output, so the loop goes round again.
        if (out.size() > kMaxUnpacked || (rc == Z_OK && stream.avail_in == 0 && stream.avail_out != 0)) {
            rc = Z_DATA_ERROR;
            break;
        }
    }
    inflateEnd(&stream);
    if (rc != Z_STREAM_END) return std::unexpected(std::string(kUpdatePackageDamaged));
    return out;
}

// A value that fills its field has no closing NUL, as with a name of exactly 100 bytes, so the
// length limits it as well.
std::string_view field(std::string_view header, std::size_t offset, std::size_t length) {
    std::string_view value = header.substr(offset, length);
    if (std::size_t nul = value.find('\0'); nul != std::string_view::npos) value = value.substr(0, nul);
    return value;
}

// Leading spaces are skipped and a space after a digit ends the number; a field without digits
// gives nullopt. "0000644" gives 6*64 + 4*8 + 4 = 420. The longest field read is 12 digits, or 36
// bits, so the value cannot overflow.
std::optional<std::uint64_t> octal(std::string_view text) {
    std::uint64_t value = 0;
    bool any = false;
    for (char c : text) {
        if (c == ' ' && !any) continue;
        if (c == ' ') break;
        if (c < '0' || c > '7') return std::nullopt;
        value = value * 8 + static_cast<std::uint64_t>(c - '0');
        any = true;
    }
    if (!any) return std::nullopt;
    return value;
}

bool checksum_ok(std::string_view header) {
    auto stored = octal(field(header, 148, 8));
    if (!stored) return false;
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < kBlock; ++i) {
        // The sum is taken with the checksum's own eight bytes counted as spaces. The casts matter
        // because char may be signed, which would make bytes above 127 count as negative.
        sum += (i >= 148 && i < 156) ? static_cast<unsigned char>(' ') : static_cast<unsigned char>(header[i]);
    }
    return sum == *stored;
}

// The member's path below the target, or nullopt when it is absolute or climbs out. "." and
// empty segments are dropped.
std::optional<fs::path> safe_relative(std::string_view name) {
    if (name.empty() || name.front() == '/') return std::nullopt;
    fs::path relative;
    std::size_t start = 0;
    // "./bin//app" becomes bin/app, while "a/../b" is refused although it would stay inside. "./"
    // gives an empty path, meaning the target itself.
    while (start <= name.size()) {
        std::size_t end = name.find('/', start);
        std::string_view part = name.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") relative /= std::string(part);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return relative;
}

// The mode is set again with fchmod because the umask can trim the one given to open. 0777 becomes
// 0755, and 0444 becomes 0644.
std::expected<void, std::string> write_file(const fs::path& path, std::string_view content, std::uint64_t mode) {
    std::error_code ec;
    // An archive may list a file without its folder. An error here is not read, since the open
    // below then fails.
    fs::create_directories(path.parent_path(), ec);
    // O_EXCL and O_NOFOLLOW: a member never writes through something already there.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                    static_cast<mode_t>((mode & 0755) | 0600));
    // A second member with the same path also ends here, because of O_EXCL.
    if (fd < 0) return std::unexpected(std::string(kUpdatePackageUnsafe));
    std::size_t written = 0;
    while (written < content.size()) {
        // write may take only part of the content, so the loop continues from what was accepted.
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n <= 0) {
            ::close(fd);
            return std::unexpected(std::string("No se pudo escribir la actualización en el disco"));
        }
        written += static_cast<std::size_t>(n);
    }
    ::fchmod(fd, static_cast<mode_t>((mode & 0755) | 0600));
    // The result is kept until after close, so the descriptor is released even when the sync
    // failed.
    bool synced = ::fsync(fd) == 0;
    if (::close(fd) != 0 || !synced) return std::unexpected(std::string("No se pudo escribir la actualización en el disco"));
    return {};
}

}  // namespace

std::expected<void, std::string> unpack_package(std::string_view archive, const fs::path& target) {
    auto tar = gunzip(archive);
    if (!tar) return std::unexpected(tar.error());
    std::string_view rest(*tar);
    std::optional<std::string> long_name;  // a GNU long-name record names the next member
    bool ended = false;
    while (rest.size() >= kBlock) {
        std::string_view header = rest.substr(0, kBlock);
        // A block of zeros marks the end of the archive. Running out of blocks without one is
        // treated as a cut-off package after the loop.
        if (header.find_first_not_of('\0') == std::string_view::npos) {
            ended = true;
            break;
        }
        if (!checksum_ok(header)) return std::unexpected(std::string(kUpdatePackageDamaged));
        auto size = octal(field(header, 124, 12));
        if (!size) return std::unexpected(std::string(kUpdatePackageDamaged));
        // Rounds up to whole blocks: 1000 becomes 1024, while 512 and 0 stay as they are.
        std::uint64_t padded = (*size + kBlock - 1) / kBlock * kBlock;
        // The loop condition guarantees at least one block, so the subtraction cannot wrap.
        // Passing this test also keeps the slices below inside the archive.
        if (padded > rest.size() - kBlock) return std::unexpected(std::string(kUpdatePackageDamaged));
        std::string_view content = rest.substr(kBlock, static_cast<std::size_t>(*size));
        // Done before the type is looked at, so each `continue` below finds the next header at the
        // front of `rest`.
        rest.remove_prefix(kBlock + static_cast<std::size_t>(padded));

        char type = header[156];
        if (type == 'L') {
            long_name = std::string(field(content, 0, content.size()));
            continue;
        }
        if (type == 'x' || type == 'g') continue;  // extended attributes carry nothing we keep

        std::string name;
        if (long_name) {
            name = std::move(*long_name);
            long_name.reset();
        } else {
            // ustar splits a long path in two: prefix "a/b" and name "c" give "a/b/c". Without the
            // ustar mark the prefix bytes are not used.
            std::string_view prefix = field(header, 345, 155);
            name = prefix.empty() || field(header, 257, 5) != "ustar" ? std::string(field(header, 0, 100))
                                                                      : std::string(prefix) + "/" + std::string(field(header, 0, 100));
        }
        auto relative = safe_relative(name);
        if (!relative) return std::unexpected(std::string(kUpdatePackageUnsafe));
        auto mode = octal(field(header, 100, 8)).value_or(0644);
        if (type == '5') {
            std::error_code ec;
            // A folder that already exists is no error, so it may be listed again or after its
            // files. The mode in the header is not applied to folders.
            fs::create_directories(target / *relative, ec);
            if (ec) return std::unexpected(std::string(kUpdatePackageUnsafe));
            continue;
        }
        // Plain files have type '0', or NUL in old archives. An empty path would name the target
        // folder itself, which cannot be written as a file.
        if ((type != '0' && type != '\0') || relative->empty()) return std::unexpected(std::string(kUpdatePackageUnsafe));
        if (auto written = write_file(target / *relative, content, mode); !written) return written;
    }
    if (!ended) return std::unexpected(std::string(kUpdatePackageDamaged));
    return {};
}

}  // namespace tolvarium
