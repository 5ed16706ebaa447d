#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "bound_app_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
namespace fs = std::filesystem;

class BackupBindingsTest : public BoundAppTest {
protected:
    std::size_t active_entries() {
        auto vault = shared->lock();
        return vault->list_active_entries()->size();
    }
    std::vector<fs::path> files_in(const fs::path& dir) {
        std::vector<fs::path> files;
        for (const auto& item : fs::directory_iterator(dir)) files.push_back(item.path());
        return files;
    }
    json backup_config(const fs::path& dir, std::uint64_t hours) {
        return {{"enabled", true}, {"intervalHours", hours}, {"dir", dir.string()}, {"preferredHour", -1}};
    }
};

TEST_F(BackupBindingsTest, CsvExportImportsBackByName) {
    unlock_with_test_key();
    seed_login("Correo", "clave-1", "https://mail.example");
    seed_login("Banco", "clave-2");

    Reply exported = call("export_entries_csv");
    ASSERT_TRUE(exported.ok) << exported.error();
    const std::string csv = exported.value.get<std::string>();
    EXPECT_EQ(csv.rfind("title,username,password,url,notes,category,type,tags\n", 0), 0u) << csv;
    EXPECT_NE(csv.find("clave-1"), std::string::npos);

    EXPECT_EQ(call("import_entries_csv", {{"content", csv}}).value, json(2));
    EXPECT_EQ(active_entries(), 4u);
}

TEST_F(BackupBindingsTest, BitwardenImportCountsLoginsAndAnswersItsRefusals) {
    unlock_with_test_key();
    json items = {{"items",
                   {{{"type", 1}, {"name", "Foro"}, {"login", {{"username", "u"}, {"password", "p"}, {"uris", {{{"uri", "https://foro.example"}}}}}}},
                    {{"type", 2}, {"name", "Nota"}, {"notes", "texto"}}}}};
    EXPECT_EQ(call("import_bitwarden", {{"content", items.dump()}}).value, json(2));
    EXPECT_EQ(call("import_bitwarden", {{"content", "{}"}}).error(), "Formato Bitwarden no reconocido (falta 'items')");
    EXPECT_EQ(call("import_bitwarden", {{"content", "{"}}).error().rfind("JSON inválido: ", 0), 0u);
    EXPECT_EQ(active_entries(), 2u);
}

TEST_F(BackupBindingsTest, PasswordProtectedBackupRoundTripByName) {
    unlock_with_test_key();
    seed_login("Correo", "clave-1");

    Reply exported = call("export_encrypted_backup", {{"backupPassword", "respaldo"}});
    ASSERT_TRUE(exported.ok) << exported.error();
    const std::string text = exported.value.get<std::string>();
    EXPECT_EQ(text.rfind("TVBK.1.", 0), 0u) << text;

    Reply imported = call("import_encrypted_backup", {{"content", text}, {"backupPassword", "respaldo"}});
    ASSERT_TRUE(imported.ok) << imported.error();
    // Back into the vault that made it: the entry is there already, and stays one.
    EXPECT_EQ(imported.value, (json{{"added", 0}, {"left_out", 0}, {"already_present", 1}}));
    EXPECT_EQ(active_entries(), 1u);
    EXPECT_EQ(call("import_encrypted_backup", {{"content", "TVBK.3.a.b"}, {"backupPassword", "x"}}).error(),
              "Formato de backup inválido");
}

TEST_F(BackupBindingsTest, LockedVaultAnswersTheLockedTextAndWritesNothing) {
    fs::create_directories(tmp.path() / "backups");
    ASSERT_TRUE(call("set_auto_backup_config", backup_config(tmp.path() / "backups", 24)).ok);
    struct Case {
        const char* command;
        json args;
    };
    const Case cases[] = {
        {"export_entries_csv", json::object()},
        {"export_encrypted_backup", {{"backupPassword", "x"}}},
        {"import_encrypted_backup", {{"content", "TVBK.1.a.b"}, {"backupPassword", "x"}}},
        {"auto_backup_now", json::object()},
    };
    for (const Case& c : cases) EXPECT_EQ(call(c.command, c.args).error(), "El vault está bloqueado") << c.command;
    EXPECT_EQ(call("import_entries_csv", {{"content", "title,username,password,url,notes,category\na,b,c,d,e,f\n"}}).value,
              json(0));
    EXPECT_TRUE(files_in(tmp.path() / "backups").empty());
}

TEST_F(BackupBindingsTest, AutomaticBackupConfigAndImmediateBackupByName) {
    EXPECT_EQ(call("get_auto_backup_config").value,
              (json{{"enabled", false},
                    {"interval_hours", 168},
                    {"dir", ""},
                    {"last_backup", nullptr},
                    {"preferred_hour", -1},
                    {"failure", nullptr}}));
    unlock_with_test_key();
    EXPECT_EQ(call("auto_backup_now").error(), "Configura un directorio de backup antes de continuar");

    const fs::path dir = tmp.path() / "backups";
    fs::create_directories(dir);
    json config = backup_config(dir, 24);
    config["preferredHour"] = 3;
    EXPECT_EQ(call("set_auto_backup_config", config).value, json(nullptr));
    Reply stored = call("get_auto_backup_config");
    EXPECT_EQ(stored.value["enabled"], json(true));
    EXPECT_EQ(stored.value["interval_hours"], json(24));
    EXPECT_EQ(stored.value["dir"], json(dir.string()));
    EXPECT_EQ(stored.value["preferred_hour"], json(3));

    Reply written = call("auto_backup_now");
    ASSERT_TRUE(written.ok) << written.error();
    const fs::path file = written.value.get<std::string>();
    EXPECT_EQ(file.parent_path(), dir);
    ASSERT_TRUE(fs::exists(file));
    struct stat info {};
    ASSERT_EQ(::stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    std::ifstream in(file);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(text.rfind("TVBK.2.", 0), 0u);
    EXPECT_FALSE(call("get_auto_backup_config").value["last_backup"].is_null());
}

TEST_F(BackupBindingsTest, BackgroundCheckWritesADueBackupOnceAndNeedsARegisteredVault) {
    BackgroundTaskHooks hooks;
    bind_all_background_tasks(hooks);
    ASSERT_TRUE(hooks.auto_backup_check);

    HeadlessApp without_state{AppConfig{}};
    hooks.auto_backup_check(without_state);

    const fs::path dir = tmp.path() / "backups";
    fs::create_directories(dir);
    ASSERT_TRUE(call("set_auto_backup_config", backup_config(dir, 24)).ok);
    hooks.auto_backup_check(app);
    EXPECT_TRUE(files_in(dir).empty()) << "a locked vault is never backed up";

    unlock_with_test_key();
    hooks.auto_backup_check(app);
    EXPECT_EQ(files_in(dir).size(), 1u);
    hooks.auto_backup_check(app);
    EXPECT_EQ(files_in(dir).size(), 1u) << "the next backup is not due for a day";
}

}  // namespace
}  // namespace tolvarium::testing
