#include "platform/gtk/single_instance.hpp"

#include <cstring>
#include <glib-unix.h>
#include <nlohmann/json.hpp>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "support/logging.hpp"

namespace tolvarium::gtk {
namespace {

sockaddr_un abstract_address(const std::string& name, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // A leading zero byte puts the name in the abstract namespace: no file to clean up.
    const std::size_t n = std::min(name.size(), sizeof(address.sun_path) - 2);
    std::memcpy(address.sun_path + 1, name.data(), n);
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + n);
    return address;
}

std::string current_dir() {
    char buf[4096];
    return ::getcwd(buf, sizeof buf) != nullptr ? std::string(buf) : std::string();
}

}  // namespace

bool SingleInstance::acquire(const std::string& name, const std::vector<std::string>& args) {
    socklen_t length = 0;
    const sockaddr_un address = abstract_address(name, length);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return true;  // no socket at all: run alone rather than not at all
    if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) == 0 && ::listen(fd_, 4) == 0) {
        return true;
    }
    ::close(fd_);
    fd_ = -1;

    const int client = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (client < 0) return true;
    if (::connect(client, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        ::close(client);
        return true;  // the name is taken but nobody answers: go on alone
    }
    const std::string message = nlohmann::json{{"args", args}, {"cwd", current_dir()}}.dump() + "\n";
    (void)!::write(client, message.data(), message.size());
    ::close(client);
    return false;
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
}

}  // namespace tolvarium::gtk
