/*
 * Exercises the single-instance logic against real sockets and folders, each test in temporary
 * folders of its own. The first test checks the folder offered for the socket, the second a later
 * launch handing its arguments to the running instance, the third a start over a leftover socket
 * file. In the hand-over test the first instance must listen and the main loop must turn, or the
 * arguments never reach the callback.
 */
#include "platform/gtk/single_instance.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <glib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

#include "helpers/temp_dir.hpp"

namespace tolvarium::gtk {
namespace {

using testing::ScopedEnv;
using testing::TempDir;

constexpr const char* kIdentifier = "com.tolvarium.desktop";

// Uses lstat, so a link reports its own mode and not its target's. The mask drops the file type
// and keeps the permission, setuid, setgid and sticky bits; a path that cannot be read gives 0,
// which fails a comparison with 0700.
unsigned mode_of(const std::filesystem::path& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) return 0;
    return info.st_mode & 07777;
}

// Every name in the abstract socket namespace that mentions `text`.
std::vector<std::string> abstract_sockets_naming(const std::string& text) {
    std::vector<std::string> found;
    std::ifstream table("/proc/net/unix");
    for (std::string line; std::getline(table, line);) {
        // The kernel's table shows an abstract name with a leading '@', while a socket bound to a
        // file shows its path, so the file socket is not counted.
        const auto at = line.find(" @");
        if (at != std::string::npos && line.find(text, at) != std::string::npos) found.push_back(line.substr(at + 1));
    }
    return found;
}

TEST(SingleInstance, TheInstanceFolderIsTheUsersAlone) {
    TempDir tmp;
    ScopedEnv runtime("XDG_RUNTIME_DIR", tmp.path().string());
    auto dir = private_runtime_dir(kIdentifier);
    ASSERT_TRUE(dir.has_value());
    EXPECT_EQ(*dir, tmp.path() / kIdentifier);
    EXPECT_EQ(mode_of(*dir), 0700u);

    // A folder of this user that others could enter is narrowed first.
    ASSERT_EQ(::chmod(dir->c_str(), 0777), 0);
    ASSERT_TRUE(private_runtime_dir(kIdentifier).has_value());
    EXPECT_EQ(mode_of(*dir), 0700u);

    // A link in the folder's place could point anywhere: not used.
    TempDir elsewhere;
    ScopedEnv other_runtime("XDG_RUNTIME_DIR", elsewhere.path().string());
    std::filesystem::create_symlink(tmp.path(), elsewhere.path() / kIdentifier);
    EXPECT_FALSE(private_runtime_dir(kIdentifier).has_value());
}

TEST(SingleInstance, ALaterLaunchHandsOverThroughTheFolderNotAnAbstractName) {
    TempDir tmp;
    const std::filesystem::path dir = tmp.path();
    // The process id keeps the name apart from a parallel run's, whose abstract sockets would
    // appear in the same system table.
    const std::string name = "instance-" + std::to_string(::getpid());
    SingleInstance first;
    ASSERT_TRUE(first.acquire(dir, name, {"tolvarium"}));
    EXPECT_EQ(first.socket_path().parent_path(), dir);
    EXPECT_TRUE(std::filesystem::is_socket(first.socket_path()));
    EXPECT_EQ(abstract_sockets_naming(name), std::vector<std::string>{});

    std::vector<std::string> handed;
    first.listen([&handed](const std::vector<std::string>& args, const std::string&) { handed = args; });
    bool second_ran_alone = true;
    // The second launch gets its own thread so that this one stays free to turn the main loop.
    std::thread later([&] {
        SingleInstance second;
        second_ran_alone = second.acquire(dir, name, {"tolvarium", "--again"});
    });
    // The hand-over arrives through the main loop, as in the program.
    for (int i = 0; i < 500 && handed.empty(); ++i) {
        // FALSE keeps an idle iteration from blocking, so the wait ends after 500 turns of 10 ms,
        // about 5 seconds, even if nothing arrives.
        g_main_context_iteration(nullptr, FALSE);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    later.join();
    EXPECT_FALSE(second_ran_alone);
    EXPECT_EQ(handed, (std::vector<std::string>{"tolvarium", "--again"}));

    // Once the first gives the name up, the next launch is the first again.
    first.release();
    SingleInstance next;
    EXPECT_TRUE(next.acquire(dir, name, {}));
}

TEST(SingleInstance, ASocketLeftByACrashDoesNotKeepTheNextStartOut) {
    TempDir tmp;
    const std::string name = "instance-stale";
    // Has to be the path acquire() builds from folder and name, which the last check confirms.
    const std::filesystem::path stale = tmp.path() / (name + ".sock");
    {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, stale.c_str(), sizeof(address.sun_path) - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
        ::close(fd);  // the file stays, as after a crash
    }
    SingleInstance instance;
    EXPECT_TRUE(instance.acquire(tmp.path(), name, {}));
    EXPECT_EQ(instance.socket_path(), stale);
}

}  // namespace
}  // namespace tolvarium::gtk
