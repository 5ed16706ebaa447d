// A master-password change is all or nothing: a failure at any point of the re-encryption leaves
// every row under the old key, and the old password still opens the vault.
#include <gtest/gtest.h>

#include "key_fixture.hpp"

namespace tolvarium::testing {
namespace {

struct FaultCase {
    const char* name;
    // Given in short form, such as "entries:2" or "setting:salt"; the test body expands it into
    // SQL.
    const char* trigger;  // raises "injected fault" at the chosen write
};

// GoogleTest finds this by argument lookup and prints the name in failure messages in place of raw
// bytes.
void PrintTo(const FaultCase& c, std::ostream* os) { *os << c.name; }

// fill(3) gives four entries (three logins and a trashed note) and three history rows.
constexpr const char* kCounter = "CREATE TABLE fault_counter(n INTEGER); INSERT INTO fault_counter VALUES (0);";

// Counts updates in a table and aborts from the n-th on. With n = 2 the first update sets the
// counter to 1 and passes; the second sets it to 2 and raises. ABORT undoes only the failing
// statement and leaves the transaction open, so undoing the earlier rows is left to the code under
// test.
std::string on_nth_update(const char* table, int n) {
    return std::string(kCounter) + "CREATE TRIGGER fault BEFORE UPDATE ON " + table +
           " BEGIN UPDATE fault_counter SET n = n + 1; SELECT RAISE(ABORT, 'injected fault') WHERE (SELECT n FROM "
           "fault_counter) >= " + std::to_string(n) + "; END";
}

// A BEFORE INSERT trigger also fires when an upsert or INSERT OR REPLACE meets an existing key, so
// it catches the rewrite of a setting already present.
std::string on_setting(const char* key) {
    return std::string("CREATE TRIGGER fault BEFORE INSERT ON settings WHEN NEW.key = '") + key +
           "' BEGIN SELECT RAISE(ABORT, 'injected fault'); END";
}

class ReencryptionFailureTest : public KeyTest, public ::testing::WithParamInterface<FaultCase> {
protected:
    void expect_old_password_still_opens(const std::string& before) {
        EXPECT_EQ(snapshot(vault.connection()), before);
        const auto salt = base64_decode(vault.get_setting("salt").value()).value();
        const SecretKey old_key = derive_key_from_salt("old pw", salt);
        EXPECT_TRUE(vault.verify_key(old_key));
        ASSERT_TRUE(!vault.is_locked());
        // Checks the key held in memory as well as the file: a change that installed the new key
        // before failing would be caught here.
        EXPECT_EQ(*vault.require_key(), old_key);
        expect_all_readable(old_key, GetParam().name);
        const auto entries = vault.list_active_entries().value();
        ASSERT_EQ(entries.size(), 3u);
        const auto history = vault.list_password_history(entries[0].id).value();
        ASSERT_EQ(history.size(), 1u);
        EXPECT_EQ(vault.get_history_password(history[0].id, entries[0].id).value(), "pass 0");
    }
};

TEST_P(ReencryptionFailureTest, RollsBackEverything) {
    make_local_vault("old pw");
    fill(3);
    std::string trigger = GetParam().trigger;
    // The three prefixes are each eight characters long, hence substr(8). Expanded text starts
    // with CREATE, so the later prefix tests leave it alone.
    if (trigger.rfind("entries:", 0) == 0) trigger = on_nth_update("entries", std::stoi(trigger.substr(8)));
    if (trigger.rfind("history:", 0) == 0) trigger = on_nth_update("password_history", std::stoi(trigger.substr(8)));
    if (trigger.rfind("setting:", 0) == 0) trigger = on_setting(trigger.substr(8).c_str());
    // Added after fill, so that the fixture's own writes neither advance the counter nor hit the
    // fault.
    sql(trigger);
    const auto before = snapshot(vault.connection());

    auto changed = vault.change_master_password("old pw", "new pw");
    ASSERT_FALSE(changed.has_value());
    // The exact text proves that the trigger stopped the change, and not some earlier refusal.
    EXPECT_EQ(changed.error().text(), "Error de base de datos: injected fault");
    expect_old_password_still_opens(before);
}

INSTANTIATE_TEST_SUITE_P(Points, ReencryptionFailureTest,
                         ::testing::Values(FaultCase{"first_entry", "entries:1"}, FaultCase{"second_entry", "entries:2"},
                                           FaultCase{"last_entry", "entries:4"},
                                           FaultCase{"first_history_row", "history:1"},
                                           FaultCase{"last_history_row", "history:3"}, FaultCase{"salt", "setting:salt"},
                                           FaultCase{"verifier", "setting:verifier"}),
                         [](const auto& info) { return std::string(info.param.name); });

struct ReadCase {
    const char* name;
    // Matched against the start of the SQL text. If no statement began this way, nothing would be
    // interrupted and the test would fail because the change succeeded.
    const char* statement;  // the read that ends part-way
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class ReencryptionReadFailureTest : public KeyTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ReencryptionReadFailureTest, AReadEndingPartWayIsAnErrorNotAShortList) {
    make_local_vault("old pw");
    // Forty entries make each read long enough for the 150-step budget to run out during it.
    fill(40);
    const auto before = snapshot(vault.connection());
    {
        // Scoped to the change alone; its destructor removes the handlers before the snapshot and
        // key checks read the database.
        StepFailure failing(vault.connection(), 150, GetParam().statement);
        auto changed = vault.change_master_password("old pw", "new pw");
        ASSERT_FALSE(changed.has_value());
        // SQLite reports a statement stopped by its progress handler as "interrupted".
        EXPECT_EQ(changed.error().text(), "Error de base de datos: interrupted");
    }
    EXPECT_EQ(snapshot(vault.connection()), before);
    const auto salt = base64_decode(vault.get_setting("salt").value()).value();
    EXPECT_TRUE(vault.verify_key(derive_key_from_salt("old pw", salt)));
}

INSTANTIATE_TEST_SUITE_P(Reads, ReencryptionReadFailureTest,
                         ::testing::Values(ReadCase{"entries", "SELECT id, title, username"},
                                           ReadCase{"history", "SELECT id, password_enc FROM password_history"}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tolvarium::testing
