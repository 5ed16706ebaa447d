// The one-time encryption of fields still stored in clear.
#include <gtest/gtest.h>

#include "key_fixture.hpp"

namespace tolvarium::testing {
namespace {

// Records every statement the connection runs, for the length of the scope.
class StatementLog {
public:
    explicit StatementLog(Connection& conn) : conn_(conn) {
        sqlite3_trace_v2(conn_.handle(), SQLITE_TRACE_STMT, &StatementLog::record, this);
    }
    ~StatementLog() { sqlite3_trace_v2(conn_.handle(), 0, nullptr, nullptr); }
    StatementLog(const StatementLog&) = delete;
    StatementLog& operator=(const StatementLog&) = delete;

    bool ran(std::string_view prefix) const {
        for (const auto& s : statements_) {
            if (s.rfind(prefix, 0) == 0) return true;
        }
        return false;
    }

private:
    static int record(unsigned, void* self, void* stmt, void*) {
        const char* sql = sqlite3_sql(static_cast<sqlite3_stmt*>(stmt));
        static_cast<StatementLog*>(self)->statements_.emplace_back(sql != nullptr ? sql : "");
        return 0;
    }
    Connection& conn_;
    std::vector<std::string> statements_;
};

class PlaintextRepairTest : public KeyTest {
protected:
    std::int64_t insert_raw(const std::string& title, const std::string& username, const std::string& url,
                            const std::string& notes, const std::string& custom_fields, const std::string& tags,
                            const std::string& password_enc = "pw-as-stored", const std::string& totp = "totp-as-stored") {
        auto stmt = vault.connection().prepare(
            "INSERT INTO entries (title, username, url, notes, custom_fields, tags, password_enc, totp_secret, "
            "created_at, updated_at, client_updated_at) VALUES (?1,?2,?3,?4,?5,?6,?7,?8,'c','u','cu')");
        EXPECT_TRUE(stmt.has_value());
        int i = 1;
        for (const auto* v : {&title, &username, &url, &notes, &custom_fields, &tags, &password_enc, &totp}) {
            (void)stmt->bind(i++, std::string_view(*v));
        }
        EXPECT_TRUE(stmt->run().has_value());
        return vault.connection().last_insert_rowid();
    }
};

TEST_F(PlaintextRepairTest, APlainEntryGetsItsSixFieldsEncryptedAndNothingElse) {
    const auto id = insert_raw("Bank", "ana", "https://bank.example", "notes", "[{\"key\":\"k\",\"value\":\"v\"}]", "a,b");
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    const std::pair<const char*, const char*> fields[] = {{"title", "Bank"},
                                                          {"username", "ana"},
                                                          {"url", "https://bank.example"},
                                                          {"notes", "notes"},
                                                          {"custom_fields", "[{\"key\":\"k\",\"value\":\"v\"}]"},
                                                          {"tags", "a,b"}};
    for (const auto& [column, plain] : fields) EXPECT_EQ(open(stored(id, column), test_key()), plain) << column;
    EXPECT_EQ(stored(id, "password_enc"), "pw-as-stored");
    EXPECT_EQ(stored(id, "totp_secret"), "totp-as-stored");
    EXPECT_EQ(stored(id, "created_at") + stored(id, "updated_at") + stored(id, "client_updated_at"), "cucu");
}

// Each field is judged on its own: no first field speaks for the others, so a Base64-looking
// title or an empty one never leaves the rest of an old entry in clear.
TEST_F(PlaintextRepairTest, EveryPlainFieldIsSealedWhateverTheFirstOneLooksLike) {
    const std::string base64_title = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIz";  // 30 bytes in Base64
    struct Case {
        const char* what;
        std::string title, url, notes, tags;
    };
    const Case cases[] = {
        {"title that looks like ciphertext", base64_title, "https://bank.example", "pin 1234", ""},
        {"no title, username, notes or custom fields", "", "https://plain.example", "", "plain,tags"},
    };
    for (const auto& c : cases) {
        const auto id = insert_raw(c.title, "", c.url, c.notes, "", c.tags, "", "");
        ASSERT_TRUE(vault.encrypt_plaintext_fields()) << c.what;
        sql("DELETE FROM settings WHERE key = 'plaintext_fields_encrypted'");
        const std::pair<const char*, const std::string*> fields[] = {
            {"title", &c.title}, {"url", &c.url}, {"notes", &c.notes}, {"tags", &c.tags}};
        for (const auto& [column, plain] : fields) {
            if (plain->empty()) continue;
            EXPECT_EQ(open(stored(id, column), test_key()), *plain) << c.what << ": " << column;
        }
    }
    // Nothing is left in clear to stop a master-password change.
    const std::string verifier = seal(std::string(kVerifierPlaintext), test_key(5));
    EXPECT_TRUE(vault.reencrypt_all(test_key(), test_key(5), std::nullopt, verifier));
}

TEST_F(PlaintextRepairTest, AnEncryptedVaultIsOnlyRead) {
    fill(2);
    const auto before = snapshot(vault.connection());
    StatementLog log(vault.connection());
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    EXPECT_FALSE(log.ran("BEGIN"));
    EXPECT_FALSE(log.ran("UPDATE"));
    // Its one write is the record that the file is clean.
    sql("DELETE FROM settings WHERE key = 'plaintext_fields_encrypted'");
    EXPECT_EQ(snapshot(vault.connection()), before);
}

// Once a file is clean, later runs read no entry: an unlock then costs the same at any size. A
// row put in clear behind the program's back (no version of it writes one) shows the scan is gone.
TEST_F(PlaintextRepairTest, OnceCleanAFileIsNeverScannedAgain) {
    fill(2);
    insert_raw("plain before", "", "", "", "", "");
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    const auto planted = insert_raw("planted in clear", "", "", "", "", "");
    for (int unlock = 0; unlock < 2; ++unlock) {
        StatementLog log(vault.connection());
        ASSERT_TRUE(vault.encrypt_plaintext_fields());
        EXPECT_FALSE(log.ran("SELECT * FROM entries")) << "run " << unlock;
        EXPECT_FALSE(log.ran("BEGIN")) << "run " << unlock;
    }
    EXPECT_EQ(stored(planted, "title"), "planted in clear");
}

// A file written by a version that kept no record (it lacks the setting) is scanned once more,
// repaired, and recorded clean in the same transaction as the repair.
TEST_F(PlaintextRepairTest, AFileWithoutTheRecordIsScannedOnceMore) {
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    sql("DELETE FROM settings WHERE key = 'plaintext_fields_encrypted'");
    const auto id = insert_raw("from an older version", "", "", "", "", "");
    {
        StatementLog log(vault.connection());
        ASSERT_TRUE(vault.encrypt_plaintext_fields());
        EXPECT_TRUE(log.ran("SELECT * FROM entries"));
    }
    EXPECT_EQ(open(stored(id, "title"), test_key()), "from an older version");
    EXPECT_EQ(vault.get_setting("plaintext_fields_encrypted"), "1");
    StatementLog log(vault.connection());
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    EXPECT_FALSE(log.ran("SELECT * FROM entries"));
}

// An entry whose unreadable fields stand with no plain one was sealed under another key and is left
// as stored; inside an entry with a plain field, a field is plain unless it opens under the key,
// whatever it looks like (a foreign ciphertext there is taken as text and sealed too).
TEST_F(PlaintextRepairTest, ForeignEntriesAreLeftAloneAndPlainEntriesAreEncryptedOnce) {
    const auto foreign_title = seal("from another device", test_key(9));
    const auto foreign_url = seal("https://other.example", test_key(9));
    const auto whole_foreign = insert_raw(foreign_title, seal("u", test_key(9)), "", "", seal("[]", test_key(9)), "");
    const auto mixed = insert_raw("Plain title", "", foreign_url, "plain notes", "[]", "");

    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    const auto after_first = stored(mixed, "title") + stored(mixed, "notes") + stored(mixed, "custom_fields");
    ASSERT_TRUE(vault.encrypt_plaintext_fields());

    EXPECT_EQ(stored(whole_foreign, "title"), foreign_title);
    EXPECT_EQ(open(stored(whole_foreign, "title"), test_key(9)), "from another device");
    EXPECT_EQ(open(stored(mixed, "url"), test_key()), foreign_url);
    // Exactly once: one decryption gives the plain text back, and a second run changes nothing.
    EXPECT_EQ(open(stored(mixed, "title"), test_key()), "Plain title");
    EXPECT_EQ(open(stored(mixed, "notes"), test_key()), "plain notes");
    EXPECT_EQ(open(stored(mixed, "custom_fields"), test_key()), "[]");
    EXPECT_EQ(stored(mixed, "title") + stored(mixed, "notes") + stored(mixed, "custom_fields"), after_first);
}

// A plain note holding a Base64 API key long enough to pass for ciphertext: left in clear, it
// would stay readable on disk and make every later master-password change fail on it.
TEST_F(PlaintextRepairTest, PlainFieldsThatLookLikeCiphertextAreEncryptedToo) {
    const std::string api_key = "QUJDREVGR0hJSktMTU5PUFFSU1RVVldYWVowMTIz";  // 30 bytes in Base64
    const auto id = insert_raw("API", "", api_key, api_key, "", api_key, "", "");
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    for (const char* column : {"title", "url", "notes", "tags"}) {
        EXPECT_EQ(open(stored(id, column), test_key()), column == std::string("title") ? "API" : api_key) << column;
    }
    const std::string verifier = seal(std::string(kVerifierPlaintext), test_key(5));
    EXPECT_TRUE(vault.reencrypt_all(test_key(), test_key(5), std::nullopt, verifier));
}

TEST_F(PlaintextRepairTest, ShortBase64TitlesAreTakenAsPlainText) {
    // Canonical Base64, but too short to be a field ciphertext (fewer than 28 bytes).
    const auto id = insert_raw("QUJD", "", "", "", "", "");
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    EXPECT_EQ(open(stored(id, "title"), test_key()), "QUJD");
}

TEST_F(PlaintextRepairTest, LockedVaultIsRefused) {
    const auto id = insert_raw("t", "", "", "", "", "");
    vault.clear_key();
    EXPECT_EQ(vault.encrypt_plaintext_fields().error().text(), "El vault está bloqueado");
    EXPECT_EQ(stored(id, "title"), "t");
}

TEST_F(PlaintextRepairTest, AReadFailingPartWayRepairsNothing) {
    for (int i = 0; i < 60; ++i) insert_raw("plain " + std::to_string(i), "", "", "", "", "");
    const auto before = snapshot(vault.connection());
    {
        StepFailure failing(vault.connection(), 400, "SELECT * FROM entries");
        auto repaired = vault.encrypt_plaintext_fields();
        ASSERT_FALSE(repaired.has_value());
        EXPECT_EQ(repaired.error().kind(), VaultError::Kind::Db);
    }
    EXPECT_EQ(snapshot(vault.connection()), before);
    ASSERT_TRUE(vault.encrypt_plaintext_fields());
    EXPECT_EQ(count("SELECT COUNT(*) FROM entries WHERE title LIKE 'plain %'"), 0);
}

TEST_F(PlaintextRepairTest, AFailingWriteRollsBackEveryEntry) {
    for (int i = 0; i < 5; ++i) insert_raw("plain " + std::to_string(i), "", "", "", "", "");
    sql("CREATE TABLE fault_counter(n INTEGER); INSERT INTO fault_counter VALUES (0);"
        "CREATE TRIGGER fault BEFORE UPDATE ON entries BEGIN UPDATE fault_counter SET n = n + 1;"
        " SELECT RAISE(ABORT, 'no space') WHERE (SELECT n FROM fault_counter) >= 4; END");
    const auto before = snapshot(vault.connection());
    auto repaired = vault.encrypt_plaintext_fields();
    ASSERT_FALSE(repaired.has_value());
    EXPECT_EQ(repaired.error().text(), "Error de base de datos: no space");
    EXPECT_EQ(snapshot(vault.connection()), before);
}

}  // namespace
}  // namespace tolvarium::testing
