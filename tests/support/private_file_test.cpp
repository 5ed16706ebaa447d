#include "support/private_file.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tolvarium {
namespace {

namespace fs = std::filesystem;

class PrivateFile : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("private_file_" + std::to_string(::getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::size_t files_in_folder() const {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()));
    }

    fs::path dir_;
};

TEST_F(PrivateFile, ReplacesAFileOthersCouldReadWithOneOnlyItsOwnerReads) {
    const fs::path path = dir_ / "backup.txt";
    std::ofstream(path) << "an older, longer text";
    fs::permissions(path, fs::perms::all);

    ASSERT_TRUE(write_private_file(path, "new"));

    EXPECT_EQ(read(path), "new");
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(files_in_folder(), 1u);  // no temporary file left beside it
}

TEST_F(PrivateFile, AFailedWriteLeavesTheEarlierFileAndNoPartialOne) {
    const fs::path path = dir_ / "backup.txt";
    std::ofstream(path) << "kept";
    fs::create_directory(dir_ / "in_the_way");

    // A folder in the way of the rename: the text was written, the rename fails.
    auto over_folder = write_private_file(dir_ / "in_the_way", "lost");
    auto no_folder = write_private_file(dir_ / "missing" / "backup.txt", "lost");

    ASSERT_FALSE(over_folder);
    EXPECT_FALSE(over_folder.error().empty());
    ASSERT_FALSE(no_folder);
    EXPECT_EQ(read(path), "kept");
    EXPECT_TRUE(fs::is_directory(dir_ / "in_the_way"));
    EXPECT_EQ(files_in_folder(), 2u);
}

}  // namespace
}  // namespace tolvarium
