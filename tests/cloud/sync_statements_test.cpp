// The pass's writes to the vault hold back when the entry changed after the pass read it.

#include <gtest/gtest.h>

#include <functional>

#include "helpers/temp_dir.hpp"
#include "vault/database_file.hpp"
#include "vault/sync_statements.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

std::vector<Entry> all_entries(SharedVault& state) {
    auto g = state.lock();
    auto all = statements::select_all_entries(g->connection());
    EXPECT_TRUE(all);
    return all.value_or(std::vector<Entry>{});
}

TEST(SyncStatements, ARemoteWriteKeepsALocalEditMadeAfterTheSnapshot) {
    using Write = std::function<DbResult<bool>(Connection&, std::int64_t id, const std::string& seen)>;
    EntryColumns remote;
    remote.title = "remote-title";
    remote.password_enc = "remote-password";
    remote.category = "remote";
    remote.entry_type = "note";
    const std::string remote_time = "2030-01-01T00:00:00+00:00";
    const struct {
        const char* name;
        Write write;
    } writes[] = {
        {"apply a remote version",
         [&](Connection& c, std::int64_t id, const std::string& seen) {
             return apply_synced_entry_if_unchanged(c, id, seen, remote_time, false, remote);
         }},
        {"apply a remote deletion",
         [&](Connection& c, std::int64_t id, const std::string& seen) {
             return mark_deleted_from_cloud_if_unchanged(c, id, seen, remote_time);
         }},
    };
    for (const auto& w : writes) {
        SCOPED_TRACE(w.name);
        TempDir tmp;
        auto conn = open_database(tmp.file("vault.db"));
        ASSERT_TRUE(conn);
        SharedVault state{Vault(std::move(*conn))};
        ASSERT_TRUE(state.lock()->init("master"));
        EntryInput input;
        input.title = "local";
        input.password = "one";
        const auto id = state.lock()->add_entry(input).value_or(0);
        const Entry snapshot = all_entries(state).at(0);

        // The user edits the entry after the pass took its snapshot.
        input.password = "two";
        ASSERT_TRUE(state.lock()->update_entry(id, input));
        const Entry edited = all_entries(state).at(0);
        ASSERT_NE(edited.client_updated_at, snapshot.client_updated_at);

        {
            auto g = state.lock();
            auto stale = w.write(g->connection(), id, snapshot.client_updated_at);
            ASSERT_TRUE(stale);
            EXPECT_FALSE(*stale);
        }
        const Entry kept = all_entries(state).at(0);
        EXPECT_EQ(kept.password_enc, edited.password_enc);
        EXPECT_EQ(kept.client_updated_at, edited.client_updated_at);
        EXPECT_FALSE(kept.is_deleted);

        // Seen as it is now, the remote write goes through and carries the remote time.
        {
            auto g = state.lock();
            auto current = w.write(g->connection(), id, edited.client_updated_at);
            ASSERT_TRUE(current);
            EXPECT_TRUE(*current);
        }
        EXPECT_EQ(all_entries(state).at(0).client_updated_at, remote_time);
    }
}

}  // namespace
}  // namespace tolvarium::testing
