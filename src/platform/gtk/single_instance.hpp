#pragma once
// One running instance per user and data folder. The first instance holds a lock file and listens
// on a socket file, both inside a folder of the user's runtime directory that only the user may
// enter (mode 0700, checked), so no other local user can take the name first or hear a launch.
// A later launch hands its arguments and working directory to the running instance and ends.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace tolvarium::gtk {

// The folder for `identifier`'s instance files: "$XDG_RUNTIME_DIR/<identifier>" (GLib's fallback
// for the runtime directory when that variable is unset), created with mode 0700 (an existing one
// of this user is narrowed to 0700). Nothing when it
// cannot be made or is not a real folder of this user that nobody else may enter.
std::optional<std::filesystem::path> private_runtime_dir(const std::string& identifier);

class SingleInstance {
public:
    using Handler = std::function<void(const std::vector<std::string>& args, const std::string& cwd)>;

    // True when this process is the first instance (it now listens); false when another instance
    // took the launch over. `name` tells instances apart inside `dir` (one per data folder).
    // Without a usable folder the process runs alone (true) rather than not at all.
    bool acquire(const std::optional<std::filesystem::path>& dir, const std::string& name,
                 const std::vector<std::string>& args);
    // Starts calling `handler` on the main loop for each later launch.
    void listen(Handler handler);
    // Stops listening and gives the name up (before a restart, and at the end).
    void release();
    ~SingleInstance() { release(); }

    // The socket later launches connect to; empty while not acquired.
    const std::filesystem::path& socket_path() const { return socket_path_; }

private:
    int lock_fd_ = -1;
    int fd_ = -1;
    unsigned watch_ = 0;
    std::filesystem::path socket_path_;
    Handler handler_;
};

}  // namespace tolvarium::gtk
