#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>

#include "helpers/temp_dir.hpp"
#include "helpers/testhost_process.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

std::set<std::string> tables_of(const std::string& path) {
    std::set<std::string> tables;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return tables;
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type = 'table'", -1, &statement, nullptr);
    while (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) {
        tables.insert(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0)));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return tables;
}

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }

TEST(TestHostVault, AFreshDataFolderBecomesAWorkingVault) {
    TempDir tmp;
    TestHostProcess host(tmp.path().string());
    ASSERT_TRUE(host.ready()) << host.ready_line();

    EXPECT_EQ(host.call("vault_is_initialized"), ok(false));
    EXPECT_EQ(host.call("vault_setup", {{"password", nullptr}})["error"],
              "invalid args `password` for command `vault_setup`: invalid type: null, expected a string");
    EXPECT_EQ(host.call("vault_setup", {{"password", "correct horse battery"}}), ok(nullptr));
    EXPECT_EQ(host.call("vault_is_initialized"), ok(true));
    EXPECT_EQ(host.call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host.call("vault_is_locked"), ok(true));
    EXPECT_EQ(host.call("vault_unlock", {{"password", "wrong"}}), ok(false));
    EXPECT_EQ(host.call("vault_unlock", {{"password", "correct horse battery"}}), ok(true));
    EXPECT_EQ(host.call("vault_is_locked", json::object(), "quickaccess"), ok(false));

    const json entry = {{"title", "Correo"},     {"username", "ana@example.com"}, {"password", "s3creta!"},
                        {"url", "https://mail.example.com"}, {"notes", ""}, {"category", "Personal"}};
    json added = host.call("add_entry", {{"entry", entry}});
    ASSERT_TRUE(added["ok"].get<bool>()) << added.dump();
    const json id = added["value"];
    json listed = host.call("get_entries", {{"search", "correo"}});
    ASSERT_TRUE(listed["ok"].get<bool>()) << listed.dump();
    ASSERT_EQ(listed["value"].size(), 1u) << listed.dump();
    EXPECT_EQ(listed["value"][0]["title"], "Correo");
    EXPECT_EQ(listed["value"][0]["id"], id);
    EXPECT_NE(listed["value"][0]["password_enc"], "s3creta!") << "a list never carries the password in clear";
    EXPECT_EQ(host.call("get_password", {{"id", id}}), ok("s3creta!"));

    EXPECT_EQ(host.call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host.call("get_entries")["error"], "El vault está bloqueado");

    std::string db = (tmp.path() / "com.tolvarium.desktop" / "vault.db").string();
    auto tables = tables_of(db);
    for (const char* table : {"entries", "settings", "access_log"}) EXPECT_TRUE(tables.contains(table)) << table;
}

}  // namespace
}  // namespace tolvarium::testing
