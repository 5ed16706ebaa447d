#include "pg_cluster.hpp"

#include <libpq-fe.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <grp.h>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace tolvarium::standins {

namespace fs = std::filesystem;

namespace {

constexpr auto kStartTimeout = std::chrono::seconds(60);
constexpr auto kStopTimeout = std::chrono::seconds(20);

// Who runs the server's processes: nobody to switch to (not root), or a system user.
struct DatabaseUser {
    bool switch_user = false;
    uid_t uid = 0;
    gid_t gid = 0;
};

std::expected<DatabaseUser, std::string> database_user() {
    if (geteuid() != 0) return DatabaseUser{};
    for (const char* name : {"postgres", "nobody"}) {
        if (const passwd* entry = getpwnam(name)) return DatabaseUser{true, entry->pw_uid, entry->pw_gid};
    }
    return std::unexpected("started as root, and neither the user \"postgres\" nor \"nobody\" exists to run the database");
}

// The folder with initdb and postgres: TOLVARIUM_STANDINS_PG_BIN, else the newest Debian install.
std::expected<fs::path, std::string> server_binaries() {
    if (const char* chosen = std::getenv("TOLVARIUM_STANDINS_PG_BIN"); chosen && *chosen) return fs::path(chosen);
    std::optional<std::pair<int, fs::path>> newest;
    std::error_code ignored;
    for (const auto& version : fs::directory_iterator("/usr/lib/postgresql", ignored)) {
        const std::string name = version.path().filename().string();
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        if (!fs::exists(version.path() / "bin" / "postgres")) continue;
        const int number = std::stoi(name);
        if (number >= 15 && (!newest || number > newest->first)) newest = {number, version.path() / "bin"};
    }
    if (!newest) return std::unexpected("PostgreSQL 15 or newer is not installed (run scripts/setup)");
    return newest->second;
}

std::string major_version(const fs::path& binaries) { return binaries.parent_path().filename().string(); }

fs::path cache_root() {
#ifdef TOLVARIUM_STANDINS_CACHE_DIR
    return TOLVARIUM_STANDINS_CACHE_DIR;
#else
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache) return fs::path(cache) / "tolvarium-standins";
    const char* home = std::getenv("HOME");
    return fs::path(home && *home ? home : "/tmp") / ".cache" / "tolvarium-standins";
#endif
}

std::string read_text(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void give_to(const DatabaseUser& user, const fs::path& path) {
    if (!user.switch_user) return;
    std::error_code ignored;
    lchown(path.c_str(), user.uid, user.gid);
    if (!fs::is_directory(path, ignored)) return;
    for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
        lchown(entry.path().c_str(), user.uid, user.gid);
    }
}

// A new 0700 directory under /tmp (short, for the socket path limit), owned by the user.
std::expected<fs::path, std::string> make_private_dir(const DatabaseUser& user) {
    char pattern[] = "/tmp/tolvarium-pg-XXXXXX";
    if (!mkdtemp(pattern)) return std::unexpected(std::string("cannot make a private directory: ") + std::strerror(errno));
    give_to(user, pattern);
    return fs::path(pattern);
}

// argv for execv, built before fork (the child may not allocate).
struct Argv {
    explicit Argv(std::vector<std::string> words) : words_(std::move(words)) {
        for (auto& word : words_) pointers_.push_back(word.data());
        pointers_.push_back(nullptr);
    }
    char* const* get() { return pointers_.data(); }
    const char* program() const { return words_.front().c_str(); }

private:
    std::vector<std::string> words_;
    std::vector<char*> pointers_;
};

// In a freshly forked child: become the database user, output to `log_fd`, signals as new,
// every other descriptor closed, then exec. Only async-signal-safe calls.
[[noreturn]] void exec_as(const DatabaseUser& user, int log_fd, Argv& argv) {
    const int devnull = open("/dev/null", O_RDONLY);
    dup2(devnull, STDIN_FILENO);
    dup2(log_fd, STDOUT_FILENO);
    dup2(log_fd, STDERR_FILENO);
    close_range(3, ~0U, 0);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    for (int sig : {SIGINT, SIGTERM, SIGQUIT, SIGHUP, SIGPIPE, SIGCHLD}) signal(sig, SIG_DFL);
    if (user.switch_user && (setgroups(0, nullptr) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)) _exit(126);
    execv(argv.program(), argv.get());
    _exit(127);
}

// In a forked child: standard streams to /dev/null and every descriptor closed but the two.
void keep_only(int a, int b) {
    const int devnull = open("/dev/null", O_RDWR);
    for (int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) dup2(devnull, fd);
    const unsigned low = static_cast<unsigned>(std::min(a, b));
    const unsigned high = static_cast<unsigned>(std::max(a, b));
    if (low > 3) close_range(3, low - 1, 0);
    if (high > low + 1) close_range(low + 1, high - 1, 0);
    close_range(high + 1, ~0U, 0);
}

// Runs a program as the database user to its end; answers its output on failure.
std::expected<void, std::string> run_as(const DatabaseUser& user, std::vector<std::string> words, const fs::path& log) {
    Argv argv(std::move(words));
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) return std::unexpected("cannot write " + log.string());
    const pid_t pid = fork();
    if (pid == 0) exec_as(user, log_fd, argv);
    close(log_fd);
    if (pid < 0) return std::unexpected(std::string("fork: ") + std::strerror(errno));
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {};
    return std::unexpected(std::string(argv.program()) + " failed: " + read_text(log));
}

// A pristine, freshly initialised cluster in the cache, made once and copied from then on.
// Concurrent first users each make one and the first rename wins.
std::expected<fs::path, std::string> pristine_cluster(const DatabaseUser& user, const fs::path& binaries) {
    const fs::path cached = cache_root() / ("cluster-" + major_version(binaries));
    if (fs::exists(cached / "PG_VERSION")) return cached;
    auto scratch = make_private_dir(user);
    if (!scratch) return std::unexpected(scratch.error());
    const fs::path data = *scratch / "data";
    auto made = run_as(user,
                       {(binaries / "initdb").string(), "-D", data.string(), "-U", "standins", "-A", "trust", "-E",
                        "UTF8", "--locale=C.UTF-8", "--no-sync", "--no-instructions",
                        // 1 MB WAL segments: a copy of the cluster carries 1 MB of log, not 16.
                        "--wal-segsize=1"},
                       *scratch / "initdb.log");
    std::error_code ignored;
    if (!made) {
        fs::remove_all(*scratch, ignored);
        return std::unexpected(made.error());
    }
    auto kept = PgCluster::keep_copy(data.string(), cached.string());
    fs::remove_all(*scratch, ignored);
    if (!kept) return std::unexpected(kept.error());
    return cached;
}

std::expected<void, std::string> copy_cluster(const fs::path& from, const fs::path& to, const DatabaseUser& user) {
    std::error_code error;
    fs::create_directories(to, error);
    if (!error) fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::overwrite_existing, error);
    if (error) return std::unexpected("cannot make the cluster in " + to.string() + ": " + error.message());
    fs::permissions(to, fs::perms::owner_all, error);
    give_to(user, to);
    return {};
}

// Prepares the data folder of a kept cluster: made from the pristine copy when it is missing or
// empty, refused when it holds something else.
std::expected<void, std::string> prepare_kept_cluster(const fs::path& data_dir, const fs::path& pristine,
                                                      const DatabaseUser& user) {
    std::error_code ignored;
    if (fs::exists(data_dir / "PG_VERSION")) {
        struct stat info{};
        if (user.switch_user && stat(data_dir.c_str(), &info) == 0 && info.st_uid != user.uid) give_to(user, data_dir);
        return {};
    }
    if (fs::exists(data_dir) && (!fs::is_directory(data_dir) || !fs::is_empty(data_dir, ignored))) {
        return std::unexpected(data_dir.string() + " exists and is no PostgreSQL data folder; move it away");
    }
    return copy_cluster(pristine, data_dir, user);
}

std::optional<pid_t> server_pid_of(const fs::path& data_dir) {
    std::ifstream in(data_dir / "postmaster.pid");
    long pid = 0;
    if (in >> pid && pid > 0) return static_cast<pid_t>(pid);
    return std::nullopt;
}

}  // namespace

std::string PgCluster::cache_folder() { return cache_root().string(); }

std::expected<std::string, std::string> PgCluster::server_major_version() {
    auto binaries = server_binaries();
    if (!binaries) return std::unexpected(binaries.error());
    return major_version(*binaries);
}

std::expected<void, std::string> PgCluster::keep_copy(const std::string& data_dir, const std::string& cached) {
    std::error_code error;
    fs::create_directories(fs::path(cached).parent_path(), error);
    const fs::path staging = cached + ".tmp-" + std::to_string(getpid());
    fs::remove_all(staging, error);
    fs::copy(data_dir, staging, fs::copy_options::recursive, error);
    if (error) {
        fs::remove_all(staging, error);
        return std::unexpected("cannot keep a copy of the cluster in " + staging.string());
    }
    fs::remove(staging / "postmaster.pid", error);
    if (rename(staging.c_str(), cached.c_str()) != 0) fs::remove_all(staging, error);  // another process won
    if (!fs::exists(fs::path(cached) / "PG_VERSION")) return std::unexpected("cannot keep a copy of the cluster in " + cached);
    return {};
}

std::expected<std::unique_ptr<PgCluster>, std::string> PgCluster::start(const std::string& kept_data_dir,
                                                                      const std::string& seed) {
    auto user = database_user();
    if (!user) return std::unexpected(user.error());
    auto binaries = server_binaries();
    if (!binaries) return std::unexpected(binaries.error());
    auto pristine = seed.empty() ? pristine_cluster(*user, *binaries) : std::expected<fs::path, std::string>(seed);
    if (!pristine) return std::unexpected(pristine.error());
    auto private_dir = make_private_dir(*user);
    if (!private_dir) return std::unexpected(private_dir.error());

    std::unique_ptr<PgCluster> cluster(new PgCluster());
    cluster->private_dir_ = private_dir->string();
    cluster->owner_ = getpid();
    const bool temporary = kept_data_dir.empty();
    const fs::path real_data = temporary ? *private_dir / "data" : fs::absolute(kept_data_dir);
    auto prepared = temporary ? copy_cluster(*pristine, real_data, *user) : prepare_kept_cluster(real_data, *pristine, *user);
    if (!prepared) return std::unexpected(prepared.error());

    // As root, a kept data folder may lie below a home the database user cannot enter: the
    // keeper then shows it at a path inside the private directory, in a mount namespace of its
    // own, and the server works there. Without the right to do that the real path is used.
    const bool show_inside = !temporary && user->switch_user;
    const fs::path shown_data = show_inside ? *private_dir / "data" : real_data;
    if (show_inside) {
        std::error_code ignored;
        fs::create_directory(shown_data, ignored);
        give_to(*user, shown_data);
    }
    const auto server_argv = [&](const fs::path& data) {
        return std::vector<std::string>{(*binaries / "postgres").string(), "-D", data.string(), "-k", private_dir->string(),
                                        "-c", "listen_addresses=", "-c", "fsync=off", "-c", "full_page_writes=off",
                                        "-c", "synchronous_commit=off", "-c", "timezone=UTC", "-c", "shared_buffers=16MB",
                                        "-c", "max_connections=100", "-c", "max_wal_size=32MB", "-c", "min_wal_size=2MB"};
    };
    Argv shown_argv(server_argv(shown_data));
    Argv real_argv(server_argv(real_data));
    Argv remove_argv({"/bin/rm", "-rf", private_dir->string()});
    const std::string shown_path = shown_data.string();
    const std::string real_path = real_data.string();
    const fs::path log = *private_dir / "server.log";

    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return std::unexpected(std::string("pipe: ") + std::strerror(errno));
    const int log_fd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (log_fd < 0) return std::unexpected("cannot write " + log.string());
    if (user->switch_user) fchown(log_fd, user->uid, user->gid);

    const pid_t keeper = fork();
    if (keeper == 0) {
        // The keeper: its own session, so a Ctrl-C at the terminal does not reach the server
        // before the stand-ins have let go of it.
        setsid();
        close(pipe_fds[1]);
        keep_only(pipe_fds[0], log_fd);
        bool shown = false;
        if (show_inside && unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
            mount(real_path.c_str(), shown_path.c_str(), nullptr, MS_BIND, nullptr) == 0) {
            shown = true;
        }
        const pid_t server = fork();
        if (server == 0) exec_as(*user, log_fd, shown || !show_inside ? shown_argv : real_argv);
        if (server < 0) _exit(1);
        // Wait for the word to stop ('q') or for the stand-ins to vanish (end of file).
        bool orphaned = true;
        for (;;) {
            pollfd watch{pipe_fds[0], POLLIN, 0};
            const int ready = poll(&watch, 1, 200);
            if (ready > 0) {
                char word = 0;
                const ssize_t got = read(pipe_fds[0], &word, 1);
                if (got > 0 && word != 'q') continue;
                orphaned = got <= 0;
                break;
            }
            int status = 0;
            if (waitpid(server, &status, WNOHANG) == server) _exit(1);  // the server ended on its own
        }
        // A kept cluster shuts down fast (ends the sessions, writes a clean checkpoint); a
        // temporary one is thrown away, so it stops at once.
        kill(server, temporary ? SIGQUIT : SIGINT);
        int status = 0;
        for (int waited = 0; waitpid(server, &status, WNOHANG) == 0; ++waited) {
            if (waited == 200) kill(server, SIGQUIT);
            if (waited == 400) kill(server, SIGKILL);
            usleep(50000);
        }
        // Left alone, the keeper also removes a temporary cluster (no folder is mounted then).
        if (orphaned && temporary) {
            const pid_t remover = fork();
            if (remover == 0) {
                close_range(3, ~0U, 0);
                execv(remove_argv.program(), remove_argv.get());
                _exit(127);
            }
            if (remover > 0) waitpid(remover, &status, 0);
        }
        _exit(0);
    }
    close(pipe_fds[0]);
    close(log_fd);
    if (keeper < 0) {
        close(pipe_fds[1]);
        return std::unexpected(std::string("fork: ") + std::strerror(errno));
    }
    cluster->keeper_pid_ = keeper;
    cluster->keeper_pipe_ = pipe_fds[1];

    const std::string ping = cluster->conninfo("postgres") + " connect_timeout=2";
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    for (;;) {
        if (PQping(ping.c_str()) == PQPING_OK) break;
        int status = 0;
        if (waitpid(keeper, &status, WNOHANG) == keeper || std::chrono::steady_clock::now() > deadline) {
            // The destructor of `cluster` stops the keeper (when still there) and cleans up.
            if (WIFEXITED(status) || WIFSIGNALED(status)) cluster->keeper_pid_ = -1;
            return std::unexpected("the database server did not start: " + read_text(log));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    cluster->server_pid_ = server_pid_of(real_data).value_or(-1);
    return cluster;
}

PgCluster::~PgCluster() {
    if (getpid() != owner_) {
        if (keeper_pipe_ >= 0) close(keeper_pipe_);
        return;
    }
    if (keeper_pipe_ >= 0) {
        const char word = 'q';
        (void)write(keeper_pipe_, &word, 1);
        close(keeper_pipe_);
    }
    if (keeper_pid_ > 0) {
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout + std::chrono::seconds(5);
        int status = 0;
        while (waitpid(keeper_pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(keeper_pid_, SIGKILL);
                waitpid(keeper_pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    }
    // The keeper's mount namespace is gone with it, so this removes only our own files.
    std::error_code ignored;
    if (!private_dir_.empty()) fs::remove_all(private_dir_, ignored);
}

std::string PgCluster::conninfo(const std::string& database) const {
    return "host=" + private_dir_ + " dbname=" + database + " user=standins";
}

}  // namespace tolvarium::standins
