// Restoring an automatic backup into a vault that holds its entries: matched by identity, the
// later version kept and the other's password in history, nothing ever doubled.

#include "commands/backup_restore.hpp"

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_commands.hpp"
#include "commands/backup_text.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using testing::plain_entries;

class BackupRestoreTest : public testing::SharedVaultTest {
protected:
    BackupRestoreTest() {
        vault.install_key(testing::test_key());
        for (const char* title : {"Correo", "Banco", "Foro"}) {
            ids.push_back(vault.add_entry(entry_input(title, "ana", std::string("pw-") + title)).value());
        }
        backup = build_auto_backup(vault).value();
        original = plain_entries(vault);
    }

    std::uint64_t restore() {
        auto changed = commands::import_encrypted_backup(backup, "", *state);
        EXPECT_TRUE(changed) << changed.error();
        if (!changed) return 0;
        EXPECT_EQ(changed->left_out, 0u);
        return changed->added;
    }
    std::vector<std::string> history_of(std::int64_t id) { return testing::history_passwords(vault, id); }
    std::string stored(std::int64_t id, const char* column) {
        auto stmt = prepare_bound(vault.connection(), std::string("SELECT CAST(") + column + " AS TEXT) FROM entries WHERE id=?1", {id});
        EXPECT_TRUE(stmt && stmt->step().value_or(false));
        return std::string(stmt->column_text(0).value_or("NULL"));
    }

    std::vector<std::int64_t> ids;
    std::string backup;
    std::vector<EntryInput> original;
};

TEST_F(BackupRestoreTest, RestoringIntoTheVaultThatMadeItChangesNothing) {
    const std::string before = stored(ids[0], "client_updated_at") + stored(ids[0], "updated_at");
    EXPECT_EQ(restore(), 0u);
    EXPECT_EQ(plain_entries(vault), original);
    EXPECT_EQ(stored(ids[0], "client_updated_at") + stored(ids[0], "updated_at"), before);
    for (auto id : ids) EXPECT_TRUE(history_of(id).empty());
}

TEST_F(BackupRestoreTest, EntriesDeletedSinceComeBackOnce) {
    // Two of them synchronised: the backup records their cloud ids.
    ASSERT_TRUE(run_bound(vault.connection(), "UPDATE entries SET cloud_id='cid-' || id WHERE id<>?1", {ids[2]}));
    backup = build_auto_backup(vault).value();
    ASSERT_TRUE(vault.delete_entry(ids[0]));  // in the trash
    ASSERT_TRUE(vault.purge_entry(ids[1]));   // purged, its deletion waiting for the account
    ASSERT_TRUE(vault.purge_entry(ids[2]));   // purged, never synchronised
    ASSERT_EQ(purged_cloud_ids(vault.connection()).value().size(), 1u);

    EXPECT_EQ(restore(), 3u);
    EXPECT_EQ(plain_entries(vault), original);
    EXPECT_EQ(stored(ids[0], "is_deleted"), "0");
    // The purged synchronised entry is the account's entry again, no longer to be deleted there.
    const auto brought_back = statements::find_entry_id_by_cloud_id(vault.connection(), "cid-" + std::to_string(ids[1]));
    ASSERT_TRUE(brought_back && *brought_back);
    EXPECT_EQ(stored(**brought_back, "synced_at"), "NULL");
    EXPECT_TRUE(purged_cloud_ids(vault.connection()).value().empty());

    EXPECT_EQ(restore(), 0u);
    EXPECT_EQ(plain_entries(vault), original);
}

TEST_F(BackupRestoreTest, TheLaterVersionIsKeptAndTheOtherPasswordGoesToHistoryOnce) {
    // Changed here since the backup: this version is later.
    auto edited = entry_input("Correo", "ana", "pw-nueva");
    ASSERT_TRUE(vault.update_entry(ids[0], edited));
    // Older here than in the backup (a device that had not caught up).
    const std::string backed_up_time = stored(ids[1], "client_updated_at");
    ASSERT_TRUE(run_bound(vault.connection(),
                          "UPDATE entries SET password_enc=?1, client_updated_at='2020-01-01T00:00:00+00:00' WHERE id=?2",
                          {encrypt_field("pw-vieja", testing::test_key()).value(), ids[1]}));

    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(restore(), round == 0 ? 1u : 0u) << round;
        EXPECT_EQ(vault.get_password(ids[0]).value(), "pw-nueva");
        EXPECT_EQ(history_of(ids[0]), std::vector<std::string>{"pw-Correo"});
        EXPECT_EQ(vault.get_password(ids[1]).value(), "pw-Banco");
        EXPECT_EQ(history_of(ids[1]), std::vector<std::string>{"pw-vieja"});
        // The backed-up version keeps its own time: a later one on the account still wins.
        EXPECT_EQ(stored(ids[1], "client_updated_at"), backed_up_time);
        EXPECT_EQ(vault.list_active_entries().value().size(), 3u);
    }
}

// A local id means something only in the file that gave it.
TEST_F(BackupRestoreTest, AnEntryOfAnotherFileWithTheSameNumberIsNotTakenForIt) {
    ASSERT_TRUE(run_bound(vault.connection(), "UPDATE entries SET created_at='2001-01-01 00:00:00', title=?1 WHERE id=?2",
                          {encrypt_field("Otro", testing::test_key()).value(), ids[2]}));
    EXPECT_EQ(restore(), 1u);
    EXPECT_EQ(vault.list_active_entries().value().size(), 4u);
}

// A backup that carries no identity (written before they were recorded) finds the entries by
// their content: restoring it where they are adds nothing.
TEST_F(BackupRestoreTest, ABackupWithoutIdentitiesDoublesNothing) {
    const std::string json = build_backup_json(vault).value();
    backup = join_backup_text('2', "AAAAAAAAAAAAAAAAAAAAAA==", encrypt_field(json, auto_backup_key(testing::test_key())).value());
    ASSERT_TRUE(vault.delete_entry(ids[1]));
    EXPECT_EQ(restore(), 1u);
    EXPECT_EQ(plain_entries(vault), original);
}

// The same entry written twice in one backup (no identity to tell them apart) is one entry: the
// restore adds it once, and an entry of other content beside it still comes in.
TEST_F(BackupRestoreTest, AnEntryTwiceInOneBackupIsAddedOnce) {
    const BackupEntry twice{"Nube", "eva", "pw-nube", "https://nube.example", "n", "General", "password", "", "[]", "",
                            std::nullopt};
    BackupEntry other = twice;
    other.password = "otra";
    const std::string json = write_backup_entries_json({twice, other, twice});
    backup = join_backup_text('2', "AAAAAAAAAAAAAAAAAAAAAA==", encrypt_field(json, auto_backup_key(testing::test_key())).value());
    EXPECT_EQ(restore(), 2u);
    EXPECT_EQ(vault.list_active_entries().value().size(), original.size() + 2);
    EXPECT_EQ(restore(), 0u);
}

}  // namespace
}  // namespace tolvarium
