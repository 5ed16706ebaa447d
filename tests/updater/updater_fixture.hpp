#pragma once
// The stand-in feed and an installed version 1.0.6 in a temporary folder:
//   ROOT/versions/1.0.6/tolvarium, ROOT/current -> versions/1.0.6

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "helpers/temp_dir.hpp"
#include "platform/updater/updater.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {

class UpdaterFixture : public ::testing::Test {
protected:
    void SetUp() override;

    std::filesystem::path root() const { return install_dir.path(); }
    UpdaterSettings settings() const;
    // The text of ROOT/current/tolvarium ("" when there is none).
    std::string current_program_text() const;
    // The names in ROOT and in ROOT/versions, sorted.
    std::vector<std::string> entries(const std::filesystem::path& folder) const;

    std::unique_ptr<standins::StandIns> feed;
    TempDir install_dir;
    std::string old_program = "#!/bin/sh\necho 'Tolvarium 1.0.6'\n";
};

}  // namespace tolvarium::testing
