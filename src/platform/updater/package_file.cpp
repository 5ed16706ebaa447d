/*
 * Carries a package through the disk: PackageWriter collects the pieces in a new file, and
 * MappedPackage later shows a finished file as one read-only view. Each object owns one resource,
 * a descriptor or a mapping, which its destructor releases and a move hands over. append only
 * records what went wrong, and finish turns that into an error text, so call finish before the
 * file is used.
 */
#include "platform/updater/package_file.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace tolvarium {
namespace {

// Reads errno, so it has to run before another call, such as close, can change it.
std::string system_failure(const char* what, const std::filesystem::path& path) {
    return fmt::format("{} {}: {}", what, path.string(), std::strerror(errno));
}

}  // namespace

std::expected<PackageWriter, std::string> PackageWriter::create(const std::filesystem::path& path, std::uint64_t limit) {
    // O_EXCL makes an existing file an error instead of overwriting it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return std::unexpected(system_failure("cannot create", path));
    return PackageWriter(fd, limit);
}

PackageWriter::~PackageWriter() {
    if (fd_ >= 0) ::close(fd_);
}

// -1 marks the moved-from writer: its destructor closes nothing and its append answers false.
PackageWriter::PackageWriter(PackageWriter&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), limit_(other.limit_), size_(other.size_), over_limit_(other.over_limit_),
      failed_(other.failed_) {}

bool PackageWriter::append(std::string_view piece) {
    if (failed_ || over_limit_ || fd_ < 0) return false;
    // size_ never exceeds limit_, so this subtraction cannot wrap, while adding the sizes could.
    // With a limit of 100 and 90 written, 10 bytes pass and 11 are refused whole.
    if (piece.size() > limit_ - size_) {
        over_limit_ = true;
        return false;
    }
    while (!piece.empty()) {
        ssize_t written = ::write(fd_, piece.data(), piece.size());
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            failed_ = true;
            return false;
        }
        piece.remove_prefix(static_cast<std::size_t>(written));
        size_ += static_cast<std::uint64_t>(written);
    }
    return true;
}

std::expected<void, std::string> PackageWriter::finish() {
    if (fd_ < 0) return std::unexpected(std::string("the package file is closed"));
    // Taken out of fd_ first, so the destructor does not close it again and a second finish
    // reports a closed file.
    int fd = std::exchange(fd_, -1);
    bool closed = ::close(fd) == 0;
    if (over_limit_) return std::unexpected(std::string(kUpdatePackageTooLarge));
    if (failed_ || !closed) return std::unexpected(std::string("the package could not be written"));
    return {};
}

std::expected<MappedPackage, std::string> MappedPackage::open(const std::filesystem::path& path) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return std::unexpected(system_failure("cannot open", path));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        std::string failure = system_failure("cannot read", path);
        ::close(fd);
        return std::unexpected(failure);
    }
    const auto size = static_cast<std::size_t>(info.st_size);
    void* data = nullptr;
    // mmap refuses a length of zero, so an empty file keeps the null pointer and gives an empty
    // view.
    if (size > 0) {
        data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (data == MAP_FAILED) {
            std::string failure = system_failure("cannot map", path);
            ::close(fd);
            return std::unexpected(failure);
        }
    }
    ::close(fd);  // the mapping stays valid without the descriptor
    return MappedPackage(data, size);
}

MappedPackage::~MappedPackage() {
    if (data_ != nullptr) ::munmap(data_, size_);
}

MappedPackage::MappedPackage(MappedPackage&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}

}  // namespace tolvarium
