#include "support/private_file.hpp"

#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <system_error>
#include <unistd.h>

namespace tolvarium {
namespace {

std::string os_error_text(int error) { return std::error_code(error, std::generic_category()).message(); }

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        if (fd_ >= 0) ::close(fd_);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now and reports the outcome (a failed close can mean lost data).
    int close() {
        const int result = ::close(fd_);
        fd_ = -1;
        return result;
    }

private:
    int fd_;
};

}  // namespace

std::expected<void, std::string> write_private_file(const std::filesystem::path& path, std::string_view text) {
    // Written under a temporary name in the same folder (so that the rename stays on one file
    // system) and renamed over the final name only once complete: a write that fails part-way
    // (full disk, quota) never leaves a truncated file under a name that says it is whole, nor
    // spoils an earlier file of that name. mkostemp creates the file owner-only.
    std::string temporary = (path.parent_path() / ("." + path.filename().string() + ".XXXXXX")).string();
    FileDescriptor fd(::mkostemp(temporary.data(), O_CLOEXEC));
    if (fd.get() < 0) return std::unexpected(os_error_text(errno));
    auto fail = [&temporary](int error) {
        ::unlink(temporary.c_str());
        return std::unexpected(os_error_text(error));
    };
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd.get(), text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd.get()) != 0) return fail(errno);
    if (fd.close() != 0) return fail(errno);
    if (::rename(temporary.c_str(), path.c_str()) != 0) return fail(errno);
    return {};
}

}  // namespace tolvarium
