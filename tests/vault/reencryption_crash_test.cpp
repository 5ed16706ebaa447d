// A process killed at any point of a master-password change leaves a vault that opens with
// exactly one of the two passwords, with every entry and history row readable under it.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "key_fixture.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

constexpr int kEntries = 2000;
constexpr int kHistoryRows = 200;

// Where the child dies: at the n-th row written, inside the commit, just after it, or whenever
// the parent's random delay runs out.
enum class KillAt { RowWrite, InsideCommit, AfterCommit, FromParent };

// Passed as the void* argument of both SQLite hooks. It lives on the stack of change_and_die,
// which never returns, so the pointer stays valid for as long as the hooks can run.
struct ChildHooks {
    // Zero means disarmed, because on_row_write tests for a positive count before it counts down.
    long row_writes_left = 0;
    int ready_fd = -1;
    bool told_parent = false;
    bool kill_in_commit = false;
};

// SQLite calls this on the connection's own thread for a row inserted, updated or deleted, so the
// kill lands while the transaction is still open. SIGKILL cannot be caught: no destructor runs and
// no rollback is issued.
void on_row_write(void* data, int, const char*, const char*, sqlite3_int64) {
    auto* hooks = static_cast<ChildHooks*>(data);
    // One byte is enough, since the parent reads just once to learn that writing has begun.
    if (hooks->ready_fd >= 0 && !hooks->told_parent) {
        hooks->told_parent = true;
        const char byte = 1;
        (void)!::write(hooks->ready_fd, &byte, 1);
    }
    // With row_writes_left at 3, two rows pass and the process dies on the third.
    if (hooks->row_writes_left > 0 && --hooks->row_writes_left == 0) ::raise(SIGKILL);
}

// SQLite runs this when a transaction is about to commit. Returning 0 lets the commit go on; any
// other value would turn it into a rollback.
int on_commit(void* data) {
    if (static_cast<ChildHooks*>(data)->kill_in_commit) ::raise(SIGKILL);
    return 0;
}

// Runs in the child: the change, with the kill armed. Never returns.
[[noreturn]] void change_and_die(const std::string& path, KillAt kill_at, long row_write, int ready_fd) {
    // The database is opened after the fork, because an SQLite connection must not be carried into
    // a child process.
    auto conn = open_database(path);
    // _exit skips the exit handlers and buffered output inherited from the parent. Codes 3 and 4
    // tell a failed open from a failed change in the status the parent prints.
    if (!conn) ::_exit(3);
    Vault vault(std::move(*conn));
    ChildHooks hooks;
    hooks.ready_fd = ready_fd;
    if (kill_at == KillAt::RowWrite) hooks.row_writes_left = row_write;
    hooks.kill_in_commit = kill_at == KillAt::InsideCommit;
    // Installed once the vault is open, so the countdown covers the change and nothing that
    // opening may write.
    sqlite3_update_hook(vault.connection().handle(), &on_row_write, &hooks);
    sqlite3_commit_hook(vault.connection().handle(), &on_commit, &hooks);
    const bool changed = vault.change_master_password("old password", "new password").has_value();
    // Raised even if the change failed; the parent then finds that the new password does not open
    // the vault.
    if (kill_at == KillAt::AfterCommit) ::raise(SIGKILL);
    ::_exit(changed ? 0 : 4);
}

class ReencryptionCrashTest : public KeyTest {
protected:
    // A vault with kEntries logins and kHistoryRows history rows under "old password", closed.
    void build_template() {
        auto conn = open_database(template_path());
        ASSERT_TRUE(conn.has_value());
        Vault v(std::move(*conn));
        // The salt is stored beside a verifier sealed with the key derived from it, so the
        // password alone is enough to rebuild and check the key later.
        const SecretKey key = derive_key_from_salt("old password", kFixedSalt);
        ASSERT_TRUE(v.set_setting("salt", base64_encode(kFixedSalt)));
        ASSERT_TRUE(v.set_setting("verifier", encrypt_field(kVerifierPlaintext, key).value()));
        v.install_key(key);
        // One transaction around the inserts saves a commit, with its disk sync, for each row.
        ASSERT_TRUE(v.connection().execute_batch("BEGIN"));
        for (int i = 0; i < kEntries; ++i) {
            const auto n = std::to_string(i);
            // Each text carries the entry's number, so run_and_check can rebuild what it expects:
            // entry 7 has "user 7" and "pass 7".
            EntryInput input{"title " + n, "user " + n, "pass " + n, "https://" + n + ".example", "notes " + n,
                             "General", "password", i % 10 == 0 ? "JBSWY3DP" : "", "[]", "t" + n};
            auto id = v.add_entry(input);
            ASSERT_TRUE(id.has_value());
            if (i < kHistoryRows) {
                ASSERT_TRUE(statements::add_password_history(v.connection(), *id, encrypt_field("was " + n, key).value()));
            }
        }
        ASSERT_TRUE(v.connection().execute_batch("COMMIT"));
    }

    std::string template_path() const { return (tmp.path() / "template.db").string(); }

    // Kills one child at the given point and checks the file it leaves behind.
    void run_and_check(KillAt kill_at, long row_write, std::uint32_t delay_us, const std::string& label) {
        const std::string path = (tmp.path() / ("run-" + label + ".db")).string();
        // Only this one file is copied, so the template must be closed first; build_template's
        // connection ends with that method.
        std::filesystem::copy_file(template_path(), path);
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);

        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child must not come back from this branch, or it would run the parent's checks as a
        // second test process.
        if (child == 0) {
            ::close(ready[0]);
            int tell_parent = ready[1];
            if (kill_at != KillAt::FromParent) {
                ::close(ready[1]);
                tell_parent = -1;
            }
            change_and_die(path, kill_at, row_write, tell_parent);
        }
        ::close(ready[1]);
        // The parent has closed its own write end by now. While it stayed open, the read below
        // would block forever if the child died without writing.
        if (kill_at == KillAt::FromParent) {
            char byte = 0;
            (void)!::read(ready[0], &byte, 1);  // the re-encryption has started writing (or the child died)
            std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
            ::kill(child, SIGKILL);
        }
        ::close(ready[0]);
        int status = 0;
        // Waiting ensures that the child is gone, and its file locks with it, before the parent
        // opens the database.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        // A child killed by the parent's timer may already have finished, so its exit status is
        // not checked.
        if (kill_at != KillAt::FromParent) {
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << label << " status " << status;
        }

        auto conn = open_database(path);
        ASSERT_TRUE(conn.has_value()) << label;
        Vault after(std::move(*conn));
        // Both keys use the salt found in the file. A new salt left with an old verifier, or the
        // reverse, would let neither password in and fail the check below.
        const auto salt = base64_decode(after.get_setting("salt").value()).value();
        const SecretKey with_old = derive_key_from_salt("old password", salt);
        const SecretKey with_new = derive_key_from_salt("new password", salt);
        const bool old_opens = after.verify_key(with_old);
        const bool new_opens = after.verify_key(with_new);
        ASSERT_NE(old_opens, new_opens) << label << ": exactly one password must open the vault";
        // Before the commit completes nothing of the change may last. For FromParent either
        // password is accepted, since the kill may fall on either side of the commit.
        if (kill_at == KillAt::RowWrite || kill_at == KillAt::InsideCommit) {
            EXPECT_TRUE(old_opens) << label;
        }
        if (kill_at == KillAt::AfterCommit) {
            EXPECT_TRUE(new_opens) << label;
        }

        after.install_key(old_opens ? with_old : with_new);
        const auto entries = after.list_active_entries();
        ASSERT_TRUE(entries.has_value());
        ASSERT_EQ(entries->size(), static_cast<std::size_t>(kEntries)) << label;
        const auto passwords = after.list_passwords();
        ASSERT_TRUE(passwords.has_value());
        std::map<std::int64_t, std::string> password_of(passwords->begin(), passwords->end());
        int unreadable = 0;
        for (const auto& e : *entries) {
            // Drops the five characters of "user ", so "user 42" gives "42". An id missing from
            // password_of yields an empty string, which does not match and counts as unreadable.
            const auto n = e.username.substr(5);
            if (e.title != "title " + n || e.tags != "t" + n || e.custom_fields != "[]" || password_of[e.id] != "pass " + n) {
                ++unreadable;
            }
        }
        EXPECT_EQ(unreadable, 0) << label;
        const auto history = statements::select_history_passwords_strict(after.connection());
        ASSERT_TRUE(history.has_value());
        int history_read = 0;
        for (const auto& row : *history) history_read += decrypt_field(row.password_enc, *after.require_key()).has_value() ? 1 : 0;
        EXPECT_EQ(history_read, kHistoryRows) << label;
    }
};

TEST_F(ReencryptionCrashTest, KilledAnywhereTheVaultOpensWithExactlyOnePassword) {
    build_template();
    const auto seed = std::random_device{}();
    // The trace prints the seed with a failure, so the same kill points can be drawn again.
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    // Rows the change writes: every entry, every history row, then salt and verifier.
    std::uniform_int_distribution<long> row(1, kEntries + kHistoryRows + 2);
    std::uniform_int_distribution<std::uint32_t> delay(0, 150000);

    // Folds the draw into 1 to 2000 so that this kill falls among the entry rows: 2000 becomes 1
    // and 2202 becomes 203.
    const long early = row(random) % kEntries + 1;
    const long anywhere = row(random);
    run_and_check(KillAt::RowWrite, early, 0, "row-" + std::to_string(early));
    run_and_check(KillAt::RowWrite, anywhere, 0, "row-" + std::to_string(anywhere));
    run_and_check(KillAt::InsideCommit, 0, 0, "commit");
    run_and_check(KillAt::AfterCommit, 0, 0, "after-commit");
    const auto wait_us = delay(random);
    run_and_check(KillAt::FromParent, 0, wait_us, "parent-" + std::to_string(wait_us));
}

}  // namespace
}  // namespace tolvarium::testing
