// Whether an executable belongs to the system's package: the marker beside it decides.

#include "platform/process_identity.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "helpers/temp_dir.hpp"

namespace tolvarium::testing {
namespace {

namespace fs = std::filesystem;

TEST(ProcessIdentity, OnlyAnExecutableInBinWithThePackagesMarkerIsPackageManaged) {
    TempDir prefix;
    fs::create_directories(prefix.path() / "bin");
    fs::create_directories(prefix.path() / "libexec");
    const fs::path program = prefix.path() / "bin" / "tolvarium";
    std::ofstream(program) << "#!/bin/sh\n";
    EXPECT_FALSE(is_package_managed_executable(program));  // a build tree or an unpacked update

    fs::create_directories(prefix.path() / kPackageManagedMarker);  // a folder is not the marker
    EXPECT_FALSE(is_package_managed_executable(program));
    fs::remove(prefix.path() / kPackageManagedMarker);
    std::ofstream(prefix.path() / kPackageManagedMarker) << "";
    EXPECT_TRUE(is_package_managed_executable(program));
    EXPECT_FALSE(is_package_managed_executable(prefix.path() / "libexec" / "tolvarium"));
    EXPECT_FALSE(is_package_managed_executable(prefix.path() / "tolvarium"));
}

}  // namespace
}  // namespace tolvarium::testing
