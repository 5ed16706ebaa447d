// The downloaded package file: its size limit and its read-only mapping.

#include "platform/updater/package_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/temp_dir.hpp"

namespace tolvarium::testing {
namespace {

// The limit is inclusive: 5 + 5 bytes fill it exactly, and the eleventh byte is the first one
// refused.
TEST(PackageFile, AWriterStopsAtItsLimitAndKeepsRefusingAfterwards) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "package";
    auto writer = PackageWriter::create(path, 10);
    ASSERT_TRUE(writer) << writer.error();
    EXPECT_TRUE(writer->append("12345"));
    EXPECT_TRUE(writer->append("67890"));  // exactly the limit
    EXPECT_FALSE(writer->over_limit());
    EXPECT_FALSE(writer->append("x"));
    EXPECT_TRUE(writer->over_limit());
    // Once the limit was passed, even an empty append fails, so a caller can't carry on after a
    // refused piece.
    EXPECT_FALSE(writer->append(""));
    // The refused byte is neither counted nor written: both the size and the file stay at 10.
    EXPECT_EQ(writer->size(), 10u);
    auto finished = writer->finish();
    ASSERT_FALSE(finished);
    EXPECT_EQ(finished.error(), kUpdatePackageTooLarge);
    EXPECT_EQ(std::filesystem::file_size(path), 10u);
}

TEST(PackageFile, AWholePackageIsMappedAsWritten) {
    TempDir dir;
    // The sizes cover the edges of mapping: an empty file, which mmap itself refuses with a zero
    // length, one smaller than a page, and one spanning many pages.
    for (const std::string& content : {std::string(), std::string("abc"), std::string(200000, '\x7f')}) {
        SCOPED_TRACE(content.size());
        const std::filesystem::path path = dir.path() / ("package-" + std::to_string(content.size()));
        // The limit equals the content's size, so the empty package is written under a limit of 0.
        auto writer = PackageWriter::create(path, content.size());
        ASSERT_TRUE(writer) << writer.error();
        ASSERT_TRUE(writer->append(content));
        ASSERT_TRUE(writer->finish());
        auto mapped = MappedPackage::open(path);
        ASSERT_TRUE(mapped) << mapped.error();
        EXPECT_EQ(mapped->bytes(), content);
        auto perms = std::filesystem::status(path).permissions();
        // The mask keeps just the group and other bits; none may be set, so the package is private
        // to its owner.
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none);
    }
}

TEST(PackageFile, AWriterNeverReusesAFileThatExists) {
    TempDir dir;
    const std::filesystem::path path = dir.path() / "package";
    // This writer is gone by the end of the statement, yet its unfinished file stays on disk and
    // is enough to make the second create fail.
    ASSERT_TRUE(PackageWriter::create(path, 1));
    EXPECT_FALSE(PackageWriter::create(path, 1));
    EXPECT_FALSE(MappedPackage::open(dir.path() / "missing"));
}

}  // namespace
}  // namespace tolvarium::testing
