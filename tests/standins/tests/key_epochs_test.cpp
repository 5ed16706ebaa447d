// The account's key epoch on the real schema: the key check row moves forward only through
// publish_vault_key_check, which compares the epoch and check the caller names before it swaps;
// the chain of sealed previous keys is the owner's to read and nobody's to write; and a published
// check moves the account's revision stamp.

#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

class KeyEpochTest : public StandInsTest {
protected:
    Reply publish(const json& grant, json expected_epoch, json expected_check, const std::string& check,
                  json sealed = "sealed-previous") {
        return call("POST", "/rest/v1/rpc/publish_vault_key_check",
                    json{{"p_expected_epoch", expected_epoch}, {"p_expected_check", expected_check},
                         {"p_key_check", check}, {"p_previous_key_sealed", sealed}},
                    token_of(grant));
    }
    json check_row(const json& grant) {
        const Reply r = call("GET", "/rest/v1/vault_key_checks?select=key_check,epoch", std::nullopt, token_of(grant));
        EXPECT_EQ(r.status, 200) << r.body;
        const json rows = r.json();
        return rows.is_array() && rows.size() == 1 ? rows[0] : json();
    }
    json chain(const json& grant) {
        return call("GET", "/rest/v1/vault_key_chain?select=epoch,previous_key_sealed&order=epoch", std::nullopt,
                    token_of(grant))
            .json();
    }
    long long revision(const json& grant) {
        const json rows =
            call("GET", "/rest/v1/account_revisions?select=revision", std::nullopt, token_of(grant)).json();
        return rows.is_array() && rows.size() == 1 ? rows[0]["revision"].get<long long>() : 0;
    }
};

TEST_F(KeyEpochTest, OnlyTheCallerWhoNamesTheCurrentEpochAndCheckMovesTheKeyForward) {
    const json ana = sign_up_and_in("ana@example.com");
    // The first device adopts its key: the first row, at epoch 1.
    ASSERT_EQ(call("POST", "/rest/v1/vault_key_checks", json{{"user_id", id_of(ana)}, {"key_check", "k1"}},
                   token_of(ana))
                  .status,
              201);
    EXPECT_EQ(check_row(ana), (json{{"key_check", "k1"}, {"epoch", 1}}));

    struct Step {
        const char* what;
        json epoch;
        json check;
        const char* new_check;
        json answer;
        json row_after;
    };
    const Step steps[] = {
        {"the current epoch and check", 1, "k1", "k2", {{"published", true}, {"epoch", 2}},
         {{"key_check", "k2"}, {"epoch", 2}}},
        {"a second change that started from the same epoch", 1, "k1", "k3",
         {{"published", false}, {"epoch", 2}, {"key_check", "k2"}}, {{"key_check", "k2"}, {"epoch", 2}}},
        {"the current epoch with an older check", 2, "k1", "k3",
         {{"published", false}, {"epoch", 2}, {"key_check", "k2"}}, {{"key_check", "k2"}, {"epoch", 2}}},
        {"an account taken for one without a row", 0, nullptr, "k3",
         {{"published", false}, {"epoch", 2}, {"key_check", "k2"}}, {{"key_check", "k2"}, {"epoch", 2}}},
        {"the next change", 2, "k2", "k3", {{"published", true}, {"epoch", 3}}, {{"key_check", "k3"}, {"epoch", 3}}},
    };
    for (const Step& step : steps) {
        const Reply r = publish(ana, step.epoch, step.check, step.new_check, std::string("sealed-") + step.new_check);
        EXPECT_EQ(r.status, 200) << step.what << ": " << r.body;
        EXPECT_EQ(r.json(), step.answer) << step.what;
        EXPECT_EQ(check_row(ana), step.row_after) << step.what;
    }
    EXPECT_EQ(chain(ana), (json{{{"epoch", 2}, {"previous_key_sealed", "sealed-k2"}},
                                {{"epoch", 3}, {"previous_key_sealed", "sealed-k3"}}}));
}

TEST_F(KeyEpochTest, AnAccountWithoutARowStartsAtEpochOneThroughTheFunctionToo) {
    const json ana = sign_up_and_in("ana@example.com");
    EXPECT_EQ(publish(ana, 1, "k0", "k1").json(), (json{{"published", false}, {"epoch", 0}, {"key_check", nullptr}}));
    EXPECT_EQ(publish(ana, 0, nullptr, "k1", nullptr).json(), (json{{"published", true}, {"epoch", 1}}));
    EXPECT_EQ(check_row(ana), (json{{"key_check", "k1"}, {"epoch", 1}}));
}

TEST_F(KeyEpochTest, NoClientReplacesTheCheckOrWritesTheChainAndNobodyElseReadsThem) {
    const json ana = sign_up_and_in("ana@example.com");
    const json luis = sign_up_and_in("luis@example.com");
    ASSERT_EQ(call("POST", "/rest/v1/vault_key_checks", json{{"user_id", id_of(ana)}, {"key_check", "k1"}},
                   token_of(ana))
                  .status,
              201);
    ASSERT_EQ(publish(ana, 1, "k1", "k2").json()["published"], true);
    const std::string own = "/rest/v1/vault_key_checks?user_id=eq." + id_of(ana);

    // What a stale device's old writes would try: put its key back, start over, or forge a link.
    EXPECT_GE(call("PATCH", own, json{{"key_check", "k1"}}, token_of(ana)).status, 400);
    EXPECT_GE(call("POST", "/rest/v1/vault_key_checks?on_conflict=user_id",
                   json{{"user_id", id_of(ana)}, {"key_check", "k1"}}, token_of(ana), {{"Prefer", "resolution=merge-duplicates"}})
                  .status,
              400);
    call("DELETE", own, std::nullopt, token_of(ana));
    EXPECT_GE(call("POST", "/rest/v1/vault_key_chain",
                   json{{"user_id", id_of(ana)}, {"epoch", 9}, {"previous_key_sealed", "x"}}, token_of(ana))
                  .status,
              400);
    EXPECT_GE(call("POST", "/rest/v1/vault_key_checks", json{{"user_id", id_of(luis)}, {"key_check", "k9"}, {"epoch", 5}},
                   token_of(luis))
                  .status,
              400);
    EXPECT_EQ(check_row(ana), (json{{"key_check", "k2"}, {"epoch", 2}}));

    EXPECT_EQ(call("GET", "/rest/v1/vault_key_checks?select=*", std::nullopt, token_of(luis)).json(), json::array());
    EXPECT_EQ(call("GET", "/rest/v1/vault_key_chain?select=*", std::nullopt, token_of(luis)).json(), json::array());
    const Reply anonymous_read = call("GET", "/rest/v1/vault_key_chain?select=*");
    EXPECT_TRUE(anonymous_read.status >= 400 || anonymous_read.json() == json::array()) << anonymous_read.body;
    // The anonymous key cannot publish for anyone.
    const Reply anonymous = call("POST", "/rest/v1/rpc/publish_vault_key_check",
                                 json{{"p_expected_epoch", 2}, {"p_expected_check", "k2"}, {"p_key_check", "x"}});
    EXPECT_GE(anonymous.status, 400) << anonymous.body;
    EXPECT_EQ(check_row(ana), (json{{"key_check", "k2"}, {"epoch", 2}}));
}

TEST_F(KeyEpochTest, APublishedCheckMovesTheAccountsRevisionStampAndARefusedOneDoesNot) {
    const json ana = sign_up_and_in("ana@example.com");
    ASSERT_EQ(call("POST", "/rest/v1/vault_key_checks", json{{"user_id", id_of(ana)}, {"key_check", "k1"}},
                   token_of(ana))
                  .status,
              201);
    const long long adopted = revision(ana);
    EXPECT_GT(adopted, 0);
    ASSERT_EQ(publish(ana, 1, "k1", "k2").json()["published"], true);
    const long long published = revision(ana);
    EXPECT_GT(published, adopted);
    ASSERT_EQ(publish(ana, 1, "k1", "k3").json()["published"], false);
    EXPECT_EQ(revision(ana), published);
}

}  // namespace
}  // namespace tolvarium::standins::testing
