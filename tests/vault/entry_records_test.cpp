// Entry rows and their JSON.
#include <gtest/gtest.h>

#include "store_fixture.hpp"

namespace tolvarium::testing {
namespace {

using Json = nlohmann::json;

class EntryRecordsTest : public StoreTest {};

TEST_F(EntryRecordsTest, NullFallbackColumnsMapToTheirDefaults) {
    // The schema declares these NOT NULL; a file that holds NULL anyway must still list.
    sql("CREATE TABLE loose AS SELECT * FROM entries WHERE 0");
    sql("INSERT INTO loose (id, title, username, password_enc, url, notes, category, created_at, updated_at, "
        "client_updated_at, is_deleted, is_favorite, entry_type, custom_fields, tags, totp_secret) "
        "VALUES (1, 't', 'u', 'p', 'w', 'n', 'c', 'a', 'b', 'd', 2, NULL, NULL, NULL, NULL, NULL)");
    auto stmt = vault.connection().prepare("SELECT * FROM loose");
    ASSERT_TRUE(stmt && *stmt->step());
    auto entry = entry_from_row(*stmt);
    ASSERT_TRUE(entry.has_value()) << entry.error().message;
    EXPECT_EQ(entry->entry_type, "password");
    EXPECT_EQ(entry->custom_fields, "[]");
    EXPECT_EQ(entry->tags, "");
    EXPECT_EQ(entry->totp_secret, "");
    EXPECT_FALSE(entry->has_totp);
    EXPECT_TRUE(entry->is_deleted);  // 2 counts as deleted
    EXPECT_FALSE(entry->is_favorite);
}

TEST_F(EntryRecordsTest, RequiredColumnOfWrongTypeFailsTheRowNamingIt) {
    const auto id = add_titled("x");
    sql("UPDATE entries SET notes = X'00' WHERE id = " + std::to_string(id));
    auto stmt = vault.connection().prepare("SELECT * FROM entries");
    ASSERT_TRUE(stmt && *stmt->step());
    auto entry = entry_from_row(*stmt);
    ASSERT_FALSE(entry.has_value());
    EXPECT_NE(entry.error().message.find("notes"), std::string::npos) << entry.error().message;
}

TEST_F(EntryRecordsTest, MissingClientTimeReadsAsLastChange) {
    const auto id = add_titled("old");
    sql("UPDATE entries SET client_updated_at = NULL WHERE id = " + std::to_string(id));
    auto listed = vault.list_active_entries();
    ASSERT_TRUE(listed.has_value());
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].client_updated_at, (*listed)[0].updated_at);
}

TEST_F(EntryRecordsTest, JsonHasTheTwentyKeysInOrderAndNeverTheTotpSecret) {
    EntryInput input;
    input.title = "mail";
    input.category = "General";
    input.totp_secret = "JBSWY3DPEHPK3PXP";
    add(input);
    auto listed = vault.list_active_entries();
    ASSERT_TRUE(listed.has_value());
    const std::string text = serialize_entries(*listed);
    EXPECT_EQ(text.find(' '), std::string::npos);
    EXPECT_EQ(text.find("totp_secret"), std::string::npos);

    auto parsed = nlohmann::ordered_json::parse(text);
    ASSERT_EQ(parsed.size(), 1u);
    std::vector<std::string> keys;
    for (auto& [k, v] : parsed[0].items()) keys.push_back(k);
    const std::vector<std::string> expected = {
        "id",        "title",      "username",   "password_enc", "url",           "notes", "category",
        "created_at", "updated_at", "cloud_id",   "client_updated_at", "is_deleted", "synced_at", "is_favorite",
        "entry_type", "has_totp",  "custom_fields", "tags",     "last_used_at", "unreadable"};
    EXPECT_EQ(keys, expected);
    EXPECT_TRUE(parsed[0]["cloud_id"].is_null());
    EXPECT_TRUE(parsed[0]["synced_at"].is_null());
    EXPECT_EQ(parsed[0]["has_totp"], true);
    EXPECT_EQ(parsed[0]["is_deleted"], false);
    EXPECT_EQ(serialize_entries({}), "[]");
}

TEST_F(EntryRecordsTest, JsonOfAFieldThatIsNotUtf8StillSerialises) {
    const auto id = add_titled("x");
    sql("UPDATE entries SET notes = CAST(X'6162FF63' AS TEXT) WHERE id = " + std::to_string(id));
    auto listed = vault.list_active_entries();
    ASSERT_TRUE(listed.has_value());
    const std::string text = serialize_entries(*listed);
    EXPECT_NE(text.find("ab\xEF\xBF\xBD" "c"), std::string::npos);
}

TEST_F(EntryRecordsTest, DecryptEntriesKeepsFieldsThatDoNotDecrypt) {
    Entry entry;
    entry.title = "plain title";                         // stored in clear
    entry.username = seal("someone", test_key(9));       // under another key
    entry.url = seal("https://a.example", test_key());  // under this key
    entry.password_enc = seal("secret", test_key());
    entry.totp_secret = seal("JBSWY3DP", test_key());
    auto out = decrypt_entries({entry}, test_key());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].title, "plain title");
    EXPECT_EQ(out[0].username, entry.username);
    EXPECT_EQ(out[0].url, "https://a.example");
    EXPECT_EQ(out[0].password_enc, entry.password_enc);
    EXPECT_EQ(out[0].totp_secret, entry.totp_secret);
}

}  // namespace
}  // namespace tolvarium::testing
