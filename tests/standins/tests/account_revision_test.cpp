// The account's revision stamp: moved by every insert, update and delete of the account's rows,
// readable by the account alone, written by nobody but the database.

#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

class AccountRevisionTest : public StandInsTest {
protected:
    json entry_for(const std::string& user, const std::string& title) const {
        return {{"user_id", user},       {"title_enc", title}, {"username_enc", "u"}, {"password_enc", "p"},
                {"url_enc", ""},         {"notes_enc", ""},    {"client_updated_at", "2026-01-01T10:00:00+00:00"}};
    }
    // The stamp as the account reads it: null when it has none.
    json revision(const json& grant) {
        const Reply r = call("GET", "/rest/v1/account_revisions?select=revision", std::nullopt, token_of(grant));
        EXPECT_EQ(r.status, 200) << r.body;
        const json rows = r.json();
        return rows.is_array() && rows.size() == 1 ? rows[0]["revision"] : json();
    }
};

TEST_F(AccountRevisionTest, EveryKindOfWriteMovesTheStampOfItsAccountOnly) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    EXPECT_TRUE(revision(ana).is_null());

    const Reply inserted = call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "t"), token_of(ana),
                                {{"Prefer", "return=representation"}});
    ASSERT_EQ(inserted.status, 201) << inserted.body;
    const std::string by_id = "/rest/v1/vault_entries?id=eq." + inserted.json()[0]["id"].get<std::string>();
    ASSERT_TRUE(revision(ana).is_number());
    ASSERT_EQ(call("POST", "/rest/v1/vault_entries", entry_for(id_of(luis), "l"), token_of(luis)).status, 201);
    const json luis_before = revision(luis);

    struct Step {
        const char* what;
        std::string method;
        std::optional<json> body;
        const json* by;
        bool moves;
    };
    const Step steps[] = {
        {"a read", "GET", std::nullopt, &ana, false},
        {"an update", "PATCH", json{{"title_enc", "t2"}}, &ana, true},
        {"a soft delete", "PATCH", json{{"is_deleted", true}}, &ana, true},
        {"another account's try to change it", "PATCH", json{{"title_enc", "robado"}}, &luis, false},
        {"a delete", "DELETE", std::nullopt, &ana, true},
    };
    for (const Step& step : steps) {
        const json before = revision(ana);
        const Reply r = call(step.method, by_id, step.body, token_of(*step.by));
        EXPECT_LT(r.status, 300) << step.what << ": " << r.body;
        if (step.moves) EXPECT_GT(revision(ana).get<long long>(), before.get<long long>()) << step.what;
        else EXPECT_EQ(revision(ana), before) << step.what;
    }
    EXPECT_EQ(revision(luis), luis_before);
}

TEST_F(AccountRevisionTest, NoClientReadsAnotherAccountsStampOrWritesOne) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    ASSERT_EQ(call("POST", "/rest/v1/vault_entries", entry_for(id_of(ana), "t"), token_of(ana)).status, 201);
    const json stamp = revision(ana);

    const json seen_by_luis =
        call("GET", "/rest/v1/account_revisions?select=*", std::nullopt, token_of(luis)).json();
    EXPECT_EQ(seen_by_luis, json::array());
    EXPECT_EQ(call("GET", "/rest/v1/account_revisions?select=*").json(), json::array());

    const std::string own = "/rest/v1/account_revisions?user_id=eq." + id_of(ana);
    EXPECT_GE(call("PATCH", own, json{{"revision", 1}}, token_of(ana)).status, 400);
    EXPECT_GE(call("DELETE", own, std::nullopt, token_of(ana)).status, 400);
    EXPECT_GE(call("POST", "/rest/v1/account_revisions", json{{"user_id", id_of(luis)}, {"revision", 7}}, token_of(luis))
                  .status,
              400);
    EXPECT_EQ(revision(ana), stamp);
    EXPECT_TRUE(revision(luis).is_null());
}

}  // namespace
}  // namespace tolvarium::standins::testing
