#pragma once
// The account commands through the testhost's real dispatcher, against the stand-ins: the
// stand-ins in-process with the backend and media variables pointing at them, the testhost as a
// child process in a temporary data folder, and one confirmed account "ana@example.com" whose
// metadata carries the account salt.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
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

// The add_entry arguments of a login titled `title` (username "u", password "p4ss").
nlohmann::json entry_named(const std::string& title);

// Polls `condition` every 50 ms until it holds or `bound` has passed; answers whether it held.
bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound = std::chrono::seconds(10));

class AccountThroughTestHost : public ::testing::Test {
protected:
    void SetUp() override;
    // The stand-ins, the variables pointing at them and the account, without a testhost.
    void start_services();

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

// One device of an account: a testhost in a data folder of its own, driven only through its
// commands. Entries are named by their title, which the helpers take as unique on the device.
// Every helper that expects a command to succeed records a failure naming the device otherwise.
class TestHostDevice {
public:
    // Starts the testhost in a fresh folder; the test's environment at this moment is its own.
    explicit TestHostDevice(std::string name);

    bool ready() const { return host.ready(); }
    nlohmann::json call(const std::string& command, nlohmann::json args = nlohmann::json::object()) const;
    // The command's value (null when it failed).
    nlohmann::json value_of(const std::string& command, nlohmann::json args = nlohmann::json::object()) const;
    // The vault file of `account_id` in this device's folder.
    std::string account_file(const std::string& account_id) const;

    void sign_in(const std::string& email, const std::string& master = kMasterPassword) const;
    std::int64_t add(const std::string& title, const std::string& password) const;
    // The id of the live or trashed entry with that title; 0 when there is none.
    std::int64_t id_of(const std::string& title) const;
    void edit(const std::string& title, const std::string& password) const;
    void trash(const std::string& title) const;
    void restore(const std::string& title) const;
    void purge(const std::string& title) const;
    // trigger_sync's counts.
    nlohmann::json sync() const;
    // Title -> password of every entry, a trashed one as "password (trash)"; a blank title, a
    // title seen twice or a password that cannot be read is a failure.
    std::map<std::string, std::string> view() const;

    const std::string name;
    TempDir data;
    TestHostProcess host;
};

// Devices of the account "ana@example.com" on the stand-ins, each started by the test.
class DevicesOfOneAccount : public AccountThroughTestHost {
protected:
    void SetUp() override { start_services(); }
    // A device in a fresh folder, signed in as ana unless told otherwise.
    std::unique_ptr<TestHostDevice> start_device(const std::string& name, bool signed_in = true);
    nlohmann::json remote_rows() const { return standins->table_rows("vault_entries"); }
};

}  // namespace tolvarium::testing
