// Unpacking an update package: what goes in, and what is refused before it can write outside.

#include "platform/updater/package_archive.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "helpers/temp_dir.hpp"
#include "standins/update_package.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;
using standins::make_update_package;
using standins::PackageMember;

// A file that can't be opened reads as an empty string, so a missing file shows up as a text
// mismatch in the caller.
std::string read(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(PackageArchive, UnpacksFilesAndFoldersWithTheirExecuteBits) {
    testing::TempDir dir;
    const std::string big(70000, 'z');  // several blocks and several inflate rounds
    // Each member gives a name, content, mode and tar type, where '5' is a folder. The 70000 bytes
    // fill 136 tar blocks of 512 and 368 bytes of another, so the padding after them must not
    // reach the file. The leading "./" must resolve to the same share folder.
    auto unpacked = unpack_package(make_update_package({{"tolvarium", "#!/bin/sh\n", 0755},
                                                        {"share/", "", 0755, '5'},
                                                        {"./share/big.txt", big, 0666}}),
                                   dir.path());
    ASSERT_TRUE(unpacked) << unpacked.error();
    EXPECT_EQ(read(dir.path() / "tolvarium"), "#!/bin/sh\n");
    EXPECT_EQ(read(dir.path() / "share" / "big.txt"), big);
    EXPECT_EQ(fs::status(dir.path() / "tolvarium").permissions(), fs::perms(0755));
    // The archive asks for 0666; dropping the write bits of group and others (022) leaves 0644.
    EXPECT_EQ(fs::status(dir.path() / "share" / "big.txt").permissions(), fs::perms(0644));  // no write for others
}

TEST(PackageArchive, RefusesPathsOutsideLinksAndDamage) {
    const std::string good = make_update_package({{"tolvarium", "x", 0755}});
    struct Case {
        const char* name;
        std::string archive;
        std::string error;
    };
    // Types '2' and '1' are tar's symbolic and hard links, refused whatever they point to. In
    // "bin/../../outside" the first ".." only returns to the target and the second leaves it, so
    // looking at the start of a name isn't enough. Unsafe names and unreadable archives must give
    // different errors.
    const std::vector<Case> cases = {
        {"climbs out", make_update_package({{"../outside", "x"}}), kUpdatePackageUnsafe},
        {"climbs out later", make_update_package({{"bin/../../outside", "x"}}), kUpdatePackageUnsafe},
        {"absolute path", make_update_package({{"/tmp/outside", "x"}}), kUpdatePackageUnsafe},
        {"symbolic link", make_update_package({{"tolvarium", "/bin/sh", 0777, '2'}}), kUpdatePackageUnsafe},
        {"hard link", make_update_package({{"tolvarium", "/etc/passwd", 0644, '1'}}), kUpdatePackageUnsafe},
        {"a member twice", make_update_package({{"tolvarium", "a"}, {"tolvarium", "b"}}), kUpdatePackageUnsafe},
        {"not gzip", "plain text", kUpdatePackageDamaged},
        {"cut short", good.substr(0, good.size() / 2), kUpdatePackageDamaged},
        {"empty", "", kUpdatePackageDamaged},
    };
    for (const Case& c : cases) {
        // A fresh parent for each case keeps leftovers of one from affecting the next. The target
        // sits one level down, so both climbing names would land at parent/outside, where the last
        // check looks.
        testing::TempDir parent;
        const fs::path target = parent.path() / "target";
        fs::create_directory(target);
        auto unpacked = unpack_package(c.archive, target);
        ASSERT_FALSE(unpacked) << c.name;
        EXPECT_EQ(unpacked.error(), c.error) << c.name;
        EXPECT_FALSE(fs::exists(parent.path() / "outside")) << c.name;
    }
}

}  // namespace
}  // namespace tolvarium
