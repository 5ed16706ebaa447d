/*
 * Gives each version of the program its own folder under one root and switches between them with
 * POSIX renames. The caller asks make_staging_folder for a place, unpacks there and passes the
 * unpacked folder to install, which moves it under versions/ and repoints the link. rename works
 * only within one file system, so the unpacked folder has to share one with root_. The new
 * version's folder is synced before the link is touched, so the link cannot reach the disk ahead
 * of what it names.
 */
#include "platform/updater/installation.hpp"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/logging.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;

// Makes a rename in `folder` durable.
void sync_folder(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // Best effort: a folder that cannot be opened is skipped and the rename still counts.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// lstat does not follow links, so a symbolic link in the program's place is refused even when its
// target is executable.
bool is_executable_file(const fs::path& path) {
    struct stat info{};
    return ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) && (info.st_mode & S_IXUSR) != 0;
}

// Reads errno, so call it straight after the failing system call. The detail goes to the log and
// the caller gets only the fixed text.
std::expected<fs::path, std::string> failed(const std::string& what, const fs::path& path) {
    module_logger("updater")->error("{} {}: {}", what, path.string(), std::strerror(errno));
    return std::unexpected(std::string(kUpdateInstallFailed));
}

}  // namespace

Installation::Installation(fs::path root, std::string program) : root_(std::move(root)), program_(std::move(program)) {}

fs::path Installation::root_of_running_program() {
    std::error_code ec;
    fs::path folder = fs::read_symlink("/proc/self/exe", ec).parent_path();
    // The kernel's link names the real file, even when the start went through "current".
    // /opt/app/versions/1.4.0/prog gives /opt/app, and /opt/app/prog also gives /opt/app.
    return folder.parent_path().filename() == "versions" ? folder.parent_path().parent_path() : folder;
}

fs::path Installation::current_program() const { return root_ / "current" / program_; }

fs::path Installation::current_version_folder() const {
    std::error_code ec;
    fs::path target = fs::read_symlink(root_ / "current", ec);
    if (ec) return {};
    // A relative link target counts from the folder that holds the link, which is root_.
    return target.is_absolute() ? target : root_ / target;
}

std::expected<fs::path, std::string> Installation::make_staging_folder() const {
    std::error_code ec;
    fs::create_directories(root_, ec);  // a first install into a configured, still empty place
    // mkdtemp overwrites the X characters in place, so the pattern must be a writable string and
    // holds the real path afterwards.
    std::string pattern = (root_ / ".update-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) return failed("cannot create the staging folder in", root_);
    return fs::path(pattern);  // mkdtemp makes it 0700
}

std::expected<fs::path, std::string> Installation::install(const fs::path& unpacked, std::string_view version) const {
    if (!is_executable_file(unpacked / program_)) return std::unexpected(std::string(kUpdateProgramMissing));
    const fs::path versions = root_ / "versions";
    if (::mkdir(versions.c_str(), 0755) != 0 && errno != EEXIST) return failed("cannot create", versions);

    std::string name(version);
    // symlink_status also counts a dangling link as taken. With 1.4.0 and 1.4.0-2 present, the
    // loop ends at 1.4.0-3.
    for (int n = 2; fs::symlink_status(versions / name).type() != fs::file_type::not_found; ++n) {
        name = std::string(version) + "-" + std::to_string(n);
    }
    const fs::path folder = versions / name;
    if (::rename(unpacked.c_str(), folder.c_str()) != 0) return failed("cannot move the new version to", folder);
    sync_folder(versions);

    // A fresh link beside "current", then renamed over it: the switch is one atomic step.
    const fs::path link = unpacked.parent_path() / "current";
    // A relative target keeps the link valid when the whole root folder is moved.
    const fs::path relative = fs::path("versions") / name;
    if (::symlink(relative.c_str(), link.c_str()) != 0) return failed("cannot create the link", link);
    const fs::path current = root_ / "current";
    // rename replaces the link itself, not the folder it points at. If it fails, the old version
    // stays current and the new folder remains in versions/.
    if (::rename(link.c_str(), current.c_str()) != 0) return failed("cannot switch", current);
    sync_folder(root_);
    return folder;
}

}  // namespace tolvarium
