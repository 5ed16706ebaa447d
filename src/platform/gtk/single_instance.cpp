#include "platform/gtk/single_instance.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <glib-unix.h>
#include <nlohmann/json.hpp>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

std::string current_dir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string text = path.string();
    if (text.size() >= sizeof(address.sun_path)) return std::nullopt;
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

// Sends the launch to the instance listening at `address`, trying for a few seconds while that
// instance is still starting (it holds the lock before it listens).
bool hand_over(const sockaddr_un& address, const std::vector<std::string>& args) {
    const std::string message = nlohmann::json{{"args", args}, {"cwd", current_dir()}}.dump() + "\n";
    for (int attempt = 0; attempt < 50; ++attempt) {
        const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (client < 0) return false;
        if (::connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
            (void)!::write(client, message.data(), message.size());
            ::close(client);
            return true;
        }
        ::close(client);
        ::usleep(100'000);
    }
    return false;
}

}  // namespace

std::optional<std::filesystem::path> private_runtime_dir(const std::string& identifier) {
    // Read here rather than through GLib alone, which keeps the first value it saw.
    const char* base = std::getenv("XDG_RUNTIME_DIR");
    if (base == nullptr || base[0] == '\0') base = g_get_user_runtime_dir();
    if (base == nullptr || base[0] != '/') return std::nullopt;
    const std::filesystem::path dir = std::filesystem::path(base) / identifier;
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // Opened without following a link, then checked by what was opened: the folder must be this
    // user's own, and nobody else may enter it.
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    struct stat info {};
    bool usable = ::fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::getuid();
    if (usable && (info.st_mode & 077) != 0) usable = ::fchmod(fd, 0700) == 0;
    ::close(fd);
    if (!usable) return std::nullopt;
    return dir;
}

bool SingleInstance::acquire(const std::optional<std::filesystem::path>& dir, const std::string& name,
                             const std::vector<std::string>& args) {
    auto log = module_logger("platform");
    if (!dir) {
        log->warn("no private runtime folder: running without the single-instance check");
        return true;
    }
    const std::filesystem::path socket_path = *dir / (name + ".sock");
    const auto address = socket_address(socket_path);
    if (!address) {
        log->warn("runtime folder path too long for a socket: running without the single-instance check");
        return true;
    }
    // The lock decides who is first; the kernel releases it when an instance ends, even by a
    // crash, so a socket file left behind is simply replaced.
    const std::filesystem::path lock_path = *dir / (name + ".lock");
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (lock_fd_ < 0) {
        log->warn("cannot open the instance lock: running without the single-instance check");
        return true;
    }
    if (::flock(lock_fd_, LOCK_EX | LOCK_NB) != 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
        if (!hand_over(*address, args)) log->warn("the running instance did not take the launch");
        return false;
    }
    ::unlink(socket_path.c_str());
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0 &&
        ::listen(fd_, 4) == 0) {
        socket_path_ = socket_path;
        return true;
    }
    // Still the only instance (the lock is held); later launches just cannot hand over.
    log->warn("cannot listen for later launches");
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return true;
}

void SingleInstance::listen(Handler handler) {
    if (fd_ < 0) return;
    handler_ = std::move(handler);
    watch_ = g_unix_fd_add(
        fd_, G_IO_IN,
        +[](int fd, GIOCondition, gpointer data) -> gboolean {
            auto* self = static_cast<SingleInstance*>(data);
            const int client = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) return G_SOURCE_CONTINUE;
            // A peer that connects and sends nothing must not hold up the UI thread.
            timeval timeout{1, 0};
            ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
            std::string text;
            char buf[4096];
            ssize_t n;
            while (text.size() < 65536 && (n = ::read(client, buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
            ::close(client);
            auto message = nlohmann::json::parse(text, nullptr, false);
            std::vector<std::string> args;
            std::string cwd;
            if (message.is_object()) {
                if (message["args"].is_array()) {
                    for (const auto& a : message["args"]) {
                        if (a.is_string()) args.push_back(a.get<std::string>());
                    }
                }
                if (message["cwd"].is_string()) cwd = message["cwd"].get<std::string>();
            }
            module_logger("platform")->info("a second launch handed over to this instance");
            if (self->handler_) self->handler_(args, cwd);
            return G_SOURCE_CONTINUE;
        },
        this);
}

void SingleInstance::release() {
    if (watch_ != 0) {
        g_source_remove(watch_);
        watch_ = 0;
    }
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!socket_path_.empty()) {
        ::unlink(socket_path_.c_str());
        socket_path_.clear();
    }
    if (lock_fd_ >= 0) {
        ::close(lock_fd_);
        lock_fd_ = -1;
    }
}

}  // namespace tolvarium::gtk
