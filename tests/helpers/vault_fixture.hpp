#pragma once
// A Vault opened on a fresh "vault.db" in a temporary application-data folder
// (XDG_DATA_HOME points there for the length of the test).

#include <gtest/gtest.h>

#include "helpers/temp_dir.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {

// A key made of one repeated byte: cheap, and different keys for different bytes.
SecretKey test_key(std::uint8_t fill = 7);

// The entry's history passwords in clear, newest first (the vault must be unlocked).
std::vector<std::string> history_passwords(Vault& vault, std::int64_t entry_id);

class VaultTest : public ::testing::Test {
protected:
    VaultTest();

    std::string data_dir() const;
    std::string db_path() const;

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    Vault vault;
};

}  // namespace tolvarium::testing
