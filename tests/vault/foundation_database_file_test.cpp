#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers/first_version_schema.hpp"
#include "helpers/vault_fixture.hpp"
#include "platform/app_identity.hpp"
#include "vault/settings.hpp"

namespace tolvarium {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;
using testing::test_key;
using testing::VaultTest;

std::vector<std::string> column_names(Connection& conn, const std::string& table) {
    std::vector<std::string> out;
    auto stmt = conn.prepare("PRAGMA table_info(" + table + ")").value();
    while (stmt.step().value()) out.push_back(stmt.column_text(1).value());
    return out;
}

std::vector<std::string> names_of(Connection& conn, const std::string& type) {
    std::vector<std::string> out;
    auto stmt = conn.prepare("SELECT name FROM sqlite_master WHERE type=?1 AND name NOT LIKE 'sqlite_%' ORDER BY name")
                    .value();
    (void)stmt.bind(1, type);
    while (stmt.step().value()) out.push_back(stmt.column_text(0).value());
    return out;
}

const std::vector<std::string> kCurrentEntryColumns = {
    "id", "title", "username", "password_enc", "url", "notes", "category", "created_at", "updated_at",
    "cloud_id", "client_updated_at", "is_deleted", "synced_at", "is_favorite", "entry_type", "totp_secret",
    "custom_fields", "tags", "last_used_at"};

mode_t mode_of(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 0777;
}

TEST(DatabaseFile, NewFileInAMissingDirectoryHasTheWholeSchema) {
    TempDir tmp;
    const std::string path = (tmp.path() / "a" / "b" / "vault.db").string();
    auto conn = open_database(path);
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(names_of(*conn, "table"), (std::vector<std::string>{"access_log", "entries", "password_history", "settings"}));
    EXPECT_EQ(names_of(*conn, "index"),
              (std::vector<std::string>{"idx_category", "idx_client_updated", "idx_cloud_id", "idx_is_deleted",
                                        "idx_last_used", "idx_pw_history"}));
    EXPECT_EQ(column_names(*conn, "entries"), kCurrentEntryColumns);
    EXPECT_EQ(read_setting(*conn, "schema_version"), "2");
}

TEST(DatabaseFile, DirectoryAndFilesArePrivateToTheUser) {
    TempDir tmp;
    const std::string dir = (tmp.path() / "data").string();
    const std::string path = dir + "/vault.db";
    auto conn = open_database(path);
    ASSERT_TRUE(conn);
    ASSERT_TRUE(write_setting(*conn, "k", "v"));  // makes the write-ahead log exist
    EXPECT_EQ(mode_of(dir), 0700u);
    EXPECT_EQ(mode_of(path), 0600u);
    EXPECT_EQ(mode_of(path + "-wal"), 0600u);
}

TEST(DatabaseFile, ConnectionSettingsAreApplied) {
    TempDir tmp;
    auto conn = open_database(tmp.file("vault.db")).value();
    auto pragma = [&](const char* name) {
        auto stmt = conn.prepare(std::string("PRAGMA ") + name).value();
        EXPECT_TRUE(stmt.step().value());
        auto text = stmt.column_text(0);
        return text ? *text : std::to_string(stmt.column_int64(0).value_or(-999));
    };
    EXPECT_EQ(pragma("journal_mode"), "wal");
    EXPECT_EQ(pragma("foreign_keys"), "1");
    EXPECT_EQ(pragma("synchronous"), "1");
    EXPECT_EQ(pragma("cache_size"), "-8000");
    EXPECT_EQ(pragma("temp_store"), "2");
}

// The first version of the program wrote entries without any of the later columns.
void write_first_version_file(const std::string& path) {
    auto conn = Connection::open(path).value();
    ASSERT_TRUE(conn.execute_batch(testing::kFirstVersionSchema));
    ASSERT_TRUE(conn.execute_batch(R"sql(
        INSERT INTO settings VALUES ('salt', 'c2FsdA=='), ('verifier', 'dmVy');
        INSERT INTO entries (title, username, password_enc, category, created_at, updated_at)
            VALUES ('t1', 'u1', 'p1', 'Trabajo', '2021-03-04 05:06:07', '2022-01-02 03:04:05');
        INSERT INTO entries (title, password_enc) VALUES ('t2', 'p2');
    )sql"));
}

TEST(DatabaseFile, FirstVersionFileKeepsEveryRowAndGainsTheNewColumns) {
    TempDir tmp;
    const std::string path = tmp.file("vault.db");
    write_first_version_file(path);

    auto conn = open_database(path);
    ASSERT_TRUE(conn) << conn.error().message;
    EXPECT_EQ(column_names(*conn, "entries"), kCurrentEntryColumns);
    EXPECT_EQ(read_setting(*conn, "schema_version"), "2");
    EXPECT_EQ(read_setting(*conn, "salt"), "c2FsdA==");

    auto rows = conn->prepare(
                        "SELECT title, username, category, is_deleted, entry_type, custom_fields, tags, "
                        "client_updated_at, is_favorite FROM entries ORDER BY id")
                    .value();
    ASSERT_TRUE(rows.step().value());
    EXPECT_EQ(rows.column_text(0), "t1");
    EXPECT_EQ(rows.column_text(1), "u1");
    EXPECT_EQ(rows.column_text(2), "Trabajo");
    EXPECT_EQ(rows.column_int64(3), 0);
    EXPECT_EQ(rows.column_text(4), "password");
    EXPECT_EQ(rows.column_text(5), "[]");
    EXPECT_EQ(rows.column_text(6), "");
    // A carried-over row takes its last change as client time, so it stays in the lists.
    EXPECT_EQ(rows.column_text(7), "2022-01-02T03:04:05+00:00");
    EXPECT_EQ(rows.column_int64(8), 0);
    ASSERT_TRUE(rows.step().value());
    EXPECT_EQ(rows.column_text(0), "t2");
    EXPECT_TRUE(rows.column_text(7).has_value());
    EXPECT_FALSE(rows.step().value());
}

TEST(DatabaseFile, BaseColumnFileGainsColumnsFiveToTenInOrder) {
    TempDir tmp;
    const std::string path = tmp.file("vault.db");
    {
        auto conn = Connection::open(path).value();
        ASSERT_TRUE(conn.execute_batch(R"sql(
            CREATE TABLE entries (
                id INTEGER PRIMARY KEY AUTOINCREMENT, title TEXT NOT NULL, username TEXT DEFAULT '',
                password_enc TEXT DEFAULT '', url TEXT DEFAULT '', notes TEXT DEFAULT '',
                category TEXT DEFAULT 'General', created_at DATETIME DEFAULT CURRENT_TIMESTAMP,
                updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, cloud_id TEXT DEFAULT NULL,
                client_updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, is_deleted INTEGER DEFAULT 0,
                synced_at DATETIME DEFAULT NULL);
            INSERT INTO entries (title, client_updated_at) VALUES ('kept', '2025-01-01T00:00:00+00:00');
        )sql"));
    }
    auto conn = open_database(path).value();
    EXPECT_EQ(column_names(conn, "entries"), kCurrentEntryColumns);
    auto row = conn.prepare("SELECT client_updated_at FROM entries").value();
    ASSERT_TRUE(row.step().value());
    EXPECT_EQ(row.column_text(0), "2025-01-01T00:00:00+00:00") << "an existing client time is left alone";
}

struct VersionCase {
    std::optional<std::string> stored;
    bool migrates;
};

TEST(DatabaseFile, SchemaVersionDecidesWhetherTheMigrationRuns) {
    const VersionCase cases[] = {
        {std::nullopt, true}, {"1", true}, {"", true}, {"two", true}, {"2 ", true}, {"+-2", true},
        {"2", false},         {"+2", false}, {"10", false},
    };
    for (const auto& c : cases) {
        TempDir tmp;
        const std::string path = tmp.file("vault.db");
        {
            auto conn = open_database(path).value();
            // Drop one migration index: only a migration that runs brings it back.
            ASSERT_TRUE(conn.execute_batch("DROP INDEX idx_last_used"));
            if (c.stored) {
                ASSERT_TRUE(write_setting(conn, "schema_version", *c.stored));
            } else {
                ASSERT_TRUE(remove_setting(conn, "schema_version"));
            }
        }
        auto conn = open_database(path).value();
        const auto indexes = names_of(conn, "index");
        const bool recreated = std::find(indexes.begin(), indexes.end(), "idx_last_used") != indexes.end();
        EXPECT_EQ(recreated, c.migrates) << "schema_version=" << c.stored.value_or("<absent>");
        if (c.migrates) {
            EXPECT_EQ(read_setting(conn, "schema_version"), "2");
        }
    }
}

TEST(DatabaseFile, TwoConnectionsSeeEachOthersCommits) {
    TempDir tmp;
    auto a = open_database(tmp.file("vault.db")).value();
    auto b = open_database(tmp.file("vault.db")).value();
    ASSERT_TRUE(write_setting(a, "from_a", "1"));
    EXPECT_EQ(read_setting(b, "from_a"), "1");
}

TEST(DatabaseFile, UnopenablePathReportsTheDatabaseError) {
    TempDir tmp;
    fs::create_directory(tmp.path() / "dir.db");
    auto conn = open_database((tmp.path() / "dir.db").string());
    ASSERT_FALSE(conn);
    EXPECT_FALSE(conn.error().message.empty());
}

TEST_F(VaultTest, ResolvedPathIsVaultDbInTheApplicationDirectory) {
    EXPECT_EQ(resolve_db_path().value(), (tmp.path() / kAppIdentifier / "vault.db").string());
}

TEST(DatabaseFile, PathUnknownWithoutAnyDataFolder) {
    testing::ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
    testing::ScopedEnv home("HOME", std::nullopt);
    EXPECT_EQ(resolve_db_path().error(), "unknown path");
}

TEST_F(VaultTest, SwitchingToAnAccountRecordsItAndOpensItsFileLocked) {
    const std::string id = "3f2b8c1e-9a4d-4e2b-8f1a-0c9d8e7f6a5b";
    vault.install_key(test_key());
    vault.set_session(CloudSession{"at", "rt", id, "ana@example.com", "c2FsdA=="});
    vault.set_backoff(2, vault.locked_until());
    SyncStatus synced;
    synced.state = SyncState::Ok;
    vault.set_sync_status(synced);
    ASSERT_TRUE(vault.set_setting("marker", "default vault"));

    ASSERT_TRUE(switch_user_database(vault, id));
    EXPECT_TRUE(vault.is_locked());
    EXPECT_FALSE(vault.session());
    EXPECT_EQ(vault.failed_attempts(), 2u);
    EXPECT_EQ(vault.sync_status().state, SyncState::Ok);
    EXPECT_FALSE(vault.get_setting("marker")) << "the state now reads the account's own file";
    EXPECT_TRUE(fs::exists(fs::path(data_dir()) / ("vault-" + id + ".db")));
    {
        auto def = open_database(db_path()).value();
        EXPECT_EQ(read_setting(def, "cloud_user_id"), id);
    }

    ASSERT_TRUE(switch_to_local_database(vault));
    EXPECT_EQ(vault.get_setting("marker"), "default vault");
    EXPECT_FALSE(vault.get_setting("cloud_user_id")) << "the next start opens vault.db";
}

TEST_F(VaultTest, AccountIdsThatAreNotPlainNeverReachAFileName) {
    ASSERT_TRUE(vault.set_setting("marker", "default vault"));
    vault.install_key(test_key());
    for (const char* id : {"../x", "a/b", "a\\b", "a.b", "c:d", "a b", "", "..", "x\n", "ñ"}) {
        auto r = switch_user_database(vault, id);
        ASSERT_FALSE(r) << id;
        EXPECT_EQ(r.error(), "Ruta de base de datos inválida");
        EXPECT_FALSE(vault.is_locked()) << "the state is untouched";
        EXPECT_EQ(vault.get_setting("marker"), "default vault");
        EXPECT_FALSE(vault.get_setting("cloud_user_id"));
    }
    EXPECT_FALSE(fs::exists(fs::path(data_dir()).parent_path() / "x.db"));
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(data_dir())) files += e.path().extension() == ".db";
    EXPECT_EQ(files, 1u) << "only vault.db exists";
}

TEST_F(VaultTest, FailedReopenKeepsConnectionKeyAndSession) {
    vault.install_key(test_key());
    vault.set_session(CloudSession{"at", "rt", "id", "e", "s"});
    ASSERT_TRUE(vault.set_setting("marker", "kept"));
    fs::create_directory(tmp.path() / "dir.db");
    auto r = vault.reopen((tmp.path() / "dir.db").string());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind(), VaultError::Kind::Db);
    EXPECT_FALSE(vault.is_locked());
    EXPECT_TRUE(vault.session());
    EXPECT_EQ(vault.get_setting("marker"), "kept");
}

}  // namespace
}  // namespace tolvarium
