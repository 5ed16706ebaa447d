// Restoring as a person does, through the program's commands: a password-protected backup put
// back into the vault that made it adds nothing twice, and an automatic backup keeps apart two
// entries the person kept apart, even when their content is the same.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }

json counts(int added, int already_present) {
    return {{"added", added}, {"left_out", 0}, {"already_present", already_present}};
}

class RestoreThroughTheProgram : public ::testing::Test {
protected:
    // A fresh device, set up with its master password and unlocked.
    std::unique_ptr<TestHostProcess> device(const TempDir& data) {
        auto host = std::make_unique<TestHostProcess>(data.path().string());
        EXPECT_TRUE(host->ready()) << host->ready_line();
        EXPECT_EQ(host->call("vault_setup", {{"password", "correct horse battery"}}), ok(nullptr));
        return host;
    }
    static json add(const TestHostProcess& host, const std::string& title, const std::string& password,
                    const std::string& notes = "") {
        const json entry = {{"title", title},  {"username", "ana"},     {"password", password},
                            {"url", "https://" + title + ".example"}, {"notes", notes}, {"category", "Personal"},
                            {"tags", "casa"}, {"custom_fields", R"([{"key":"pin","value":"1234"}])"},
                            {"totp_secret", "JBSWY3DPEHPK3PXP"}};
        json added = host.call("add_entry", {{"entry", entry}});
        EXPECT_TRUE(added["ok"].get<bool>()) << added.dump();
        return added["value"];
    }
    static std::size_t live_entries(const TestHostProcess& host) { return host.call("get_entries")["value"].size(); }
    static json restore(const TestHostProcess& host, const std::string& text, const std::string& password) {
        return host.call("import_encrypted_backup", {{"content", text}, {"backupPassword", password}});
    }

    TempDir first_data;
};

TEST_F(RestoreThroughTheProgram, APasswordProtectedBackupRestoredWhereItWasMadeAddsOnlyWhatChanged) {
    auto host = device(first_data);
    for (const char* title : {"correo", "banco", "foro"}) add(*host, title, std::string("pw-") + title);
    const json text = host->call("export_encrypted_backup", {{"backupPassword", "clave de backup"}});
    ASSERT_TRUE(text["ok"].get<bool>()) << text.dump();

    EXPECT_EQ(restore(*host, text["value"], "clave de backup"), ok(counts(0, 3)));
    EXPECT_EQ(live_entries(*host), 3u) << "each entry once, not twice";

    // An entry changed since the backup is not the backed-up one: its backed-up version comes back
    // beside it; one deleted since comes back once.
    const json entries = host->call("get_entries")["value"];
    json edited = {{"title", "correo"}, {"username", "ana"}, {"password", "pw-nueva"}, {"url", "https://correo.example"},
                   {"notes", ""},       {"category", "Personal"}, {"tags", "casa"},
                   {"custom_fields", R"([{"key":"pin","value":"1234"}])"}};
    for (const json& entry : entries) {
        if (entry["title"] == "correo") {
            ASSERT_EQ(host->call("update_entry", {{"id", entry["id"]}, {"entry", edited}})["ok"], true);
        }
        if (entry["title"] == "foro") ASSERT_EQ(host->call("delete_entry", {{"id", entry["id"]}})["ok"], true);
    }
    EXPECT_EQ(restore(*host, text["value"], "clave de backup"), ok(counts(2, 1)));
    EXPECT_EQ(live_entries(*host), 4u);
    EXPECT_EQ(restore(*host, text["value"], "clave de backup"), ok(counts(0, 3)));

    // Another vault holds none of them: all come in.
    TempDir other_data;
    auto other = device(other_data);
    EXPECT_EQ(restore(*other, text["value"], "clave de backup"), ok(counts(3, 0)));
    EXPECT_EQ(live_entries(*other), 3u);
}

TEST_F(RestoreThroughTheProgram, TwoEntriesKeptApartComeBackAsTwoFromAnAutomaticBackup) {
    auto host = device(first_data);
    const json first = add(*host, "gemela", "pw-igual");
    const json second = add(*host, "gemela", "pw-igual");
    add(*host, "otra", "pw-otra");
    TempDir backups;
    ASSERT_EQ(host->call("set_auto_backup_config",
                         {{"enabled", false}, {"intervalHours", 24}, {"dir", backups.path().string()}, {"preferredHour", -1}}),
              ok(nullptr));
    const json path = host->call("auto_backup_now")["value"];
    ASSERT_TRUE(path.is_string());
    std::ifstream in(path.get<std::string>());
    std::stringstream text;
    text << in.rdbuf();

    EXPECT_EQ(restore(*host, text.str(), ""), ok(counts(0, 3)));
    for (const json& id : {first, second}) {
        ASSERT_EQ(host->call("delete_entry", {{"id", id}})["ok"], true);
        ASSERT_EQ(host->call("purge_entry", {{"id", id}})["ok"], true);
    }
    ASSERT_EQ(live_entries(*host), 1u);

    EXPECT_EQ(restore(*host, text.str(), ""), ok(counts(2, 1)));
    EXPECT_EQ(live_entries(*host), 3u) << "both twins are back";
    EXPECT_EQ(restore(*host, text.str(), ""), ok(counts(0, 3)));
    EXPECT_EQ(live_entries(*host), 3u);
}

}  // namespace
}  // namespace tolvarium::testing
