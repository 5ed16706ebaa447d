#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "ext_server_fixture.hpp"
#include "helpers/vault_fixture.hpp"
#include "helpers/vault_inspection.hpp"
#include "vault/field_cipher.hpp"
#include "vault/totp.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;
using testing::ExtServerTest;
using testing::http_request;

std::vector<std::string> titles_of(const std::string& body) {
    std::vector<std::string> titles;
    for (const auto& item : json::parse(body)) titles.push_back(item.at("title").get<std::string>());
    return titles;
}

class ExtSearchTest : public ExtServerTest {
protected:
    ExtSearchTest() {
        unlock();
        site = add_login("site", "https://site.test");
        sub = add_login("sub", "https://www.a.site.test/login", "JBSWY3DPEHPK3PXP");
        EntryInput note;
        note.title = "note";
        note.username = "";
        note.password = "text of the note";
        note.url = "";
        note.category = "General";
        note.entry_type = "note";
        add(note);
        add_login("relative", "/inbox");
        add_login("other", "https://othersite.test");
        trash(add_login("trashed", "https://site.test"));
    }
    std::int64_t site = 0;
    std::int64_t sub = 0;
};

TEST_F(ExtSearchTest, WithoutUrlListsEveryLiveEntryInStoreOrder) {
    auto response = get("/api/search", token_header());
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.header("content-type"), "application/json");
    EXPECT_EQ(titles_of(response.body), (std::vector<std::string>{"site", "sub", "note", "relative", "other"}));
    // One item exactly as the extension reads it: decrypted texts, members in this order.
    EXPECT_TRUE(response.body.starts_with(
        R"([{"id":)" + std::to_string(site) +
        R"(,"title":"site","username":"site-user","url":"https://site.test","has_totp":false},{)"))
        << response.body;
    EXPECT_EQ(json::parse(response.body)[1].at("has_totp"), true);
}

TEST_F(ExtSearchTest, WithUrlKeepsEntriesOfThePageHostAndItsParentDomains) {
    struct Case {
        std::string query;
        std::vector<std::string> titles;
    };
    const Case cases[] = {
        {"url=https%3A%2F%2Fa.site.test%2Fpage", {"site", "sub"}},
        {"url=https://login.a.site.test", {"site", "sub"}},
        {"url=https%3A%2F%2Fsite.test", {"site"}},
        {"url=SITE.TEST", {"site"}},
        {"url=https%3A%2F%2Fsite.test.evil", {}},
        // present but empty: only addresses without a host, never "everything"
        {"url=", {"relative"}},
        {"url", {"relative"}},
        {"other=1", {"site", "sub", "note", "relative", "other"}},
    };
    const auto token = token_header();
    for (const auto& c : cases) {
        auto response = get("/api/search?" + c.query, token);
        ASSERT_EQ(response.status, 200) << c.query;
        EXPECT_EQ(titles_of(response.body), c.titles) << c.query;
    }
    EXPECT_EQ(get("/api/search?url=nothing.test", token).body, "[]");
}

TEST_F(ExtSearchTest, HeadOfASearchSendsNoBody) {
    auto head = http_request(port, "HEAD", "/api/search", token_header());
    EXPECT_EQ(head.status, 200);
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(head.header("content-length"), std::to_string(get("/api/search", token_header()).body.size()));
}

// ---- fill -----------------------------------------------------------------------------------

constexpr const char* kSecret = "JBSWY3DPEHPK3PXP";

std::string code_now() {
    auto code = totp_code_for_secret(kSecret, std::chrono::system_clock::now());
    return code ? code->code : std::string("no code");
}

TEST_F(ExtServerTest, FillAnswersCredentialsAndCurrentCodeAndRecordsTheUse) {
    unlock();
    // An address that carries secrets besides its host: user information and a session query.
    const auto id = add_login("mail", "https://ana:s3cr3t@www.Mail.Site.Test/inbox?session=abc", "jbsw y3dp ehpk 3pxp");
    ASSERT_FALSE(stored(id).last_used_at.has_value());

    const std::string before = code_now();
    auto response = post_json("/api/fill", R"({"id":)" + std::to_string(id) + "}", token_header());
    const std::string after = code_now();
    ASSERT_EQ(response.status, 200) << response.body;
    EXPECT_EQ(response.header("content-type"), "application/json");
    const json body = json::parse(response.body);
    EXPECT_EQ(body.at("username"), "mail-user");
    EXPECT_EQ(body.at("password"), "mail-pass");
    const std::string code = body.at("totp").get<std::string>();
    EXPECT_TRUE(code == before || code == after) << code << " not " << before << "/" << after;
    EXPECT_TRUE(response.body.starts_with(R"({"username":"mail-user","password":"mail-pass","totp":")"))
        << response.body;

    EXPECT_TRUE(stored(id).last_used_at.has_value());
    const auto log = access_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event_type, "ext_fill");
    EXPECT_EQ(log[0].detail, "mail.site.test");  // the log is stored in clear: the host alone
}

TEST_F(ExtServerTest, FillWithoutAUsableCodeStillFills) {
    unlock();
    const auto plain = add_login("plain", "");
    const auto broken = add_login("broken", "https://b.test", "not-base32-1890");
    for (auto id : {plain, broken}) {
        auto response = post_json("/api/fill", "[" + std::to_string(id) + "]", token_header());
        ASSERT_EQ(response.status, 200) << response.body;
        EXPECT_EQ(json::parse(response.body).at("totp"), nullptr) << response.body;
    }
    const auto log = access_log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].detail, "");  // newest first: the plain entry has no address
    EXPECT_EQ(log[0].detail, "b.test");
}

TEST_F(ExtServerTest, FillTakesAnyKindButOnlyLiveEntries) {
    unlock();
    EntryInput card;
    card.title = "card";
    card.username = "";
    card.password = R"({"number":"4111"})";
    card.url = "";
    card.category = "General";
    card.entry_type = "card";
    const auto card_id = add(card);
    const auto gone = add_login("gone", "https://gone.test");
    trash(gone);

    auto filled = post_json("/api/fill", R"({"id":)" + std::to_string(card_id) + "}", token_header());
    ASSERT_EQ(filled.status, 200);
    EXPECT_EQ(filled.body, R"({"username":"","password":"{\"number\":\"4111\"}","totp":null})");

    for (auto id : {gone, std::int64_t{999999}}) {
        auto refused = post_json("/api/fill", R"({"id":)" + std::to_string(id) + "}", token_header());
        EXPECT_EQ(refused.status, 404) << id;
        EXPECT_EQ(refused.body, "");
        EXPECT_FALSE(stored(gone).last_used_at.has_value());
    }
    EXPECT_EQ(access_log().size(), 1u);  // only the card's fill
}

TEST_F(ExtServerTest, FillOfAPasswordThatDoesNotDecryptIs500) {
    unlock();
    const auto id = add_login("old", "https://old.test");
    {
        auto vault = shared->lock();
        vault->install_key(testing::test_key(99));  // the entry was written under another key
    }
    auto response = post_json("/api/fill", R"({"id":)" + std::to_string(id) + "}", token_header());
    EXPECT_EQ(response.status, 500);
    EXPECT_EQ(response.body, "");
    EXPECT_FALSE(response.has("content-type"));
    EXPECT_TRUE(access_log().empty());
}

// ---- save -----------------------------------------------------------------------------------

TEST_F(ExtServerTest, SaveStoresANewLoginExactlyAsReceived) {
    unlock();
    auto response = post_json("/api/save", R"({"title":" Bank ","username":"ana@x.test","password":"p4ss","url":"https://bank.test/login"})",
                              token_header());
    ASSERT_EQ(response.status, 200) << response.body;
    const json body = json::parse(response.body);
    const auto id = body.at("id").get<std::int64_t>();
    EXPECT_EQ(response.body, R"({"id":)" + std::to_string(id) + "}");

    const Entry entry = stored(id);
    const auto key = testing::test_key();
    EXPECT_EQ(decrypt_field(entry.title, key), " Bank ");
    EXPECT_EQ(decrypt_field(entry.username, key), "ana@x.test");
    EXPECT_EQ(decrypt_field(entry.password_enc, key), "p4ss");
    EXPECT_EQ(decrypt_field(entry.url, key), "https://bank.test/login");
    EXPECT_NE(entry.password_enc, "p4ss");  // stored encrypted
    EXPECT_EQ(entry.category, "General");
    EXPECT_EQ(entry.entry_type, "password");
    EXPECT_EQ(entry.notes, "");
    EXPECT_EQ(entry.tags, "");
    EXPECT_FALSE(entry.has_totp);
    EXPECT_EQ(decrypt_field(entry.custom_fields, key), "[]");
    EXPECT_FALSE(entry.is_deleted);

    const auto log = access_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event_type, "ext_save");
    EXPECT_EQ(log[0].detail, "bank.test");

    // The new login is found at once by the extension's own search.
    auto found = get("/api/search?url=https%3A%2F%2Fbank.test", token_header());
    EXPECT_EQ(titles_of(found.body), std::vector<std::string>{" Bank "});
}

TEST_F(ExtServerTest, SaveAcceptsEmptyTextsAndTheArrayForm) {
    unlock();
    auto empty = post_json("/api/save", R"({"title":"","username":"","password":"","url":""})", token_header());
    ASSERT_EQ(empty.status, 200) << empty.body;
    const Entry blank = stored(json::parse(empty.body).at("id").get<std::int64_t>());
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(blank.password_enc, "");

    auto array = post_json("/api/save", R"(["t","u","p","https://a.test"])", token_header());
    ASSERT_EQ(array.status, 200) << array.body;
    const Entry saved = stored(json::parse(array.body).at("id").get<std::int64_t>());
    EXPECT_EQ(decrypt_field(saved.url, testing::test_key()), "https://a.test");
    EXPECT_EQ(access_log().size(), 2u);
}

TEST_F(ExtServerTest, AFailingStoreIsABare500) {
    unlock();
    {
        auto vault = shared->lock();
        ASSERT_TRUE(vault->connection().execute_batch("DROP TABLE entries"));
    }
    const auto token = token_header();
    for (auto response : {get("/api/search", token), post_json("/api/fill", R"({"id":1})", token),
                          post_json("/api/save", R"(["t","u","p","l"])", token)}) {
        EXPECT_EQ(response.status, 500);
        EXPECT_EQ(response.body, "");
        EXPECT_FALSE(response.has("content-type"));
        EXPECT_EQ(response.header("access-control-allow-origin"), "*");
    }
    EXPECT_TRUE(access_log().empty());
    // The lock was given back on every path.
    EXPECT_TRUE(VaultInspection::lock_is_free(*shared));
}

// A long command (an import) holds the Vault lock; the status still answers, from the flag.
TEST_F(ExtServerTest, StatusAnswersWhileACommandHoldsTheVaultLock) {
    unlock();
    std::future<testing::RawResponse> status;
    bool answered = false;
    {
        auto held = shared->lock();
        status = std::async(std::launch::async, [&] { return get("/api/status"); });
        answered = status.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
    }
    ASSERT_TRUE(answered) << "the status route waited for the Vault lock";
    EXPECT_EQ(json::parse(status.get().body)["locked"], false);
}

}  // namespace
}  // namespace tolvarium
