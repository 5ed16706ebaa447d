#pragma once
// The account commands through the testhost's real dispatcher, against the stand-ins: the
// stand-ins in-process with the backend and media variables pointing at them, the testhost as a
// child process in a temporary data folder, and one confirmed account "ana@example.com" whose
// metadata carries the account salt.

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "cloud_fixture.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {

// The testhost's answers: {"ok": true, "value"} and {"ok": false, "error"}.
nlohmann::json ok(nlohmann::json value);
nlohmann::json failed(const std::string& text);

// The first column of the first row of `sql` over the file (read-only); -1 when it cannot be read.
std::int64_t count_rows(const std::string& path, const std::string& sql);

class AccountThroughTestHost : public ::testing::Test {
protected:
    void SetUp() override;

    std::string file(const std::string& name) const;
    std::string account_file() const { return file("vault-" + account_id + ".db"); }
    std::int64_t settings_named(const std::string& path, const std::string& key_name) const;
    nlohmann::json emitted_events() const;
    // A confirmed account whose backend password is the secret of `master` and whose metadata
    // carries the test salt; answers its id.
    std::string create_account(const std::string& email, const std::string& master = kMasterPassword);

    TempDir tmp;
    std::unique_ptr<standins::StandIns> standins;
    std::unique_ptr<ScopedEnv> url;
    std::unique_ptr<ScopedEnv> key;
    std::unique_ptr<ScopedEnv> media;
    std::string account_id;
    std::unique_ptr<TestHostProcess> host;
};

}  // namespace tolvarium::testing
