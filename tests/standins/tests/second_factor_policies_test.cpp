// The row policies of an account that has verified a second factor, on the real database: a
// session that has not passed the factor (assurance level 1) neither reads nor writes any of the
// account's rows; the session that passed it (level 2) does; accounts without a verified factor
// (none verified) are not affected.

#include "standins_fixture.hpp"
#include "totp.hpp"

#include <chrono>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

const httplib::Headers kRepresentation = {{"Prefer", "return=representation"}};

std::int64_t now_seconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// A table of the account's own, a row of it for the account, and how the account reads it.
struct OwnTable {
    std::string table;
    std::string owner_column;
    json row;
};

std::vector<OwnTable> own_tables() {
    return {{"vault_entries", "user_id",
             {{"title_enc", "t"}, {"username_enc", "u"}, {"password_enc", "p"}, {"url_enc", ""}, {"notes_enc", ""}}},
            {"user_profiles", "id", {{"enc_salt", "c2FsdA=="}, {"display_name", "Ana"}}},
            {"vault_key_checks", "user_id", {{"key_check", "kc"}}}};
}

class SecondFactorPolicies : public StandInsTest {
protected:
    // Enrols and verifies a TOTP factor with `grant`'s session; answers the verified session's
    // grant (its token is of level 2).
    json verify_factor(const json& grant) {
        const Reply enrolled = call("POST", "/auth/v1/factors", json{{"factor_type", "totp"}, {"friendly_name", "F"}},
                                    token_of(grant));
        EXPECT_EQ(enrolled.status, 200) << enrolled.body;
        const std::string factor = enrolled.json()["id"];
        const auto secret = base32_decode(enrolled.json()["totp"]["secret"].get<std::string>());
        const Reply challenge = call("POST", "/auth/v1/factors/" + factor + "/challenge", std::nullopt, token_of(grant));
        const Reply verified = call("POST", "/auth/v1/factors/" + factor + "/verify",
                                    json{{"challenge_id", challenge.json()["id"]}, {"code", totp_code(*secret, now_seconds())}},
                                    token_of(grant));
        EXPECT_EQ(verified.status, 200) << verified.body;
        return verified.json();
    }

    // A team category owned by `owner`, made with its session that passed the factor.
    std::string category_of(const json& owner, const json& verified) {
        const Reply created = call("POST", "/rest/v1/team_categories",
                                   json{{"owner_id", id_of(owner)}, {"name", "Equipo"}, {"enc_key", std::string(43, 'A') + "="}},
                                   token_of(verified), kRepresentation);
        EXPECT_EQ(created.status, 201) << created.body;
        return created.status == 201 ? created.json().back()["id"].get<std::string>() : "";
    }

    json password_grant(const std::string& email) {
        return call("POST", "/auth/v1/token?grant_type=password", json{{"email", email}, {"password", "secreto-largo-1"}}).json();
    }

    // How many of the table's rows the token reads.
    std::size_t readable(const OwnTable& t, const std::string& token) {
        const Reply read = call("GET", "/rest/v1/" + t.table + "?select=*", std::nullopt, token);
        EXPECT_EQ(read.status, 200) << t.table << ": " << read.body;
        return read.json().is_array() ? read.json().size() : 0;
    }

    void seed(const OwnTable& t, const std::string& account) {
        json row = t.row;
        row[t.owner_column] = account;
        auto stored = standins->insert_row(t.table, row);
        ASSERT_TRUE(stored) << t.table << ": " << stored.error();
    }
};

TEST_F(SecondFactorPolicies, AFirstStepSessionOfAProtectedAccountReachesNoRow) {
    const json ana = sign_up_and_in("ana@example.com");
    const json berta = sign_up_and_in("berta@example.com");  // no factor
    const json carla = sign_up_and_in("carla@example.com");  // a factor not yet verified protects nothing
    ASSERT_EQ(call("POST", "/auth/v1/factors", json{{"factor_type", "totp"}, {"friendly_name", "F"}}, token_of(carla)).status, 200);
    const std::string ana_id = id_of(ana);
    const json ana_verified = verify_factor(ana);
    ASSERT_EQ(ana_verified["access_token"].is_string(), true);
    const json ana_first_step = password_grant("ana@example.com");
    for (const OwnTable& t : own_tables()) {
        seed(t, ana_id);
        seed(t, id_of(berta));
        seed(t, id_of(carla));
        EXPECT_EQ(readable(t, token_of(ana_first_step)), 0u) << t.table;
        EXPECT_EQ(readable(t, token_of(ana_verified)), 1u) << t.table;
        EXPECT_EQ(readable(t, token_of(berta)), 1u) << t.table;
        EXPECT_EQ(readable(t, token_of(carla)), 1u) << t.table;
    }

    // Writes: the first-step session adds, changes and deletes nothing.
    json entry = own_tables()[0].row;
    entry["user_id"] = ana_id;
    const Reply added = call("POST", "/rest/v1/vault_entries", entry, token_of(ana_first_step), kRepresentation);
    EXPECT_EQ(added.status, 403) << added.body;
    const Reply changed = call("PATCH", "/rest/v1/vault_entries?user_id=eq." + ana_id, json{{"title_enc", "cambiado"}},
                               token_of(ana_first_step), kRepresentation);
    EXPECT_EQ(changed.json(), json::array()) << changed.body;
    const Reply deleted = call("DELETE", "/rest/v1/vault_entries?user_id=eq." + ana_id, std::nullopt, token_of(ana_first_step),
                               kRepresentation);
    EXPECT_EQ(deleted.json(), json::array()) << deleted.body;
    std::size_t kept = 0;
    for (const auto& row : standins->table_rows("vault_entries")) kept += row["user_id"] == ana_id && row["title_enc"] == "t";
    EXPECT_EQ(kept, 1u);

    // The verified session writes as before.
    EXPECT_EQ(call("POST", "/rest/v1/vault_entries", entry, token_of(ana_verified), kRepresentation).status, 201);
    // A refreshed verified session stays verified.
    const Reply renewed = call("POST", "/auth/v1/token?grant_type=refresh_token",
                               json{{"refresh_token", ana_verified["refresh_token"]}});
    ASSERT_EQ(renewed.status, 200) << renewed.body;
    EXPECT_EQ(readable(own_tables()[0], renewed.json()["access_token"]), 2u);
}

TEST_F(SecondFactorPolicies, TheTeamFunctionsRefuseAFirstStepSessionOfAProtectedAccount) {
    const json ana = sign_up_and_in("ana@example.com");
    const json ana_verified = verify_factor(ana);
    const std::string first_step = token_of(password_grant("ana@example.com"));
    const std::string category = category_of(ana, ana_verified);
    ASSERT_FALSE(category.empty());
    const json team = {{"p_category_id", category}};

    const Reply listed = call("POST", "/rest/v1/rpc/list_team_members", team, token_of(ana_verified));
    ASSERT_EQ(listed.status, 200) << listed.body;
    EXPECT_EQ(listed.json().size(), 1u);
    const struct {
        const char* function;
        json args;
    } calls[] = {
        {"list_team_members", team},
        {"set_team_member_role", {{"p_category_id", category}, {"p_member_id", id_of(ana)}, {"p_role", "admin"}}},
        {"leave_team_category", team},
        // The bodies behind them are not reachable through the API at all.
        {"list_team_members_unguarded", team},
    };
    for (const auto& c : calls) {
        const Reply refused = call("POST", std::string("/rest/v1/rpc/") + c.function, c.args, first_step);
        EXPECT_EQ(refused.status, 403) << c.function << ": " << refused.body;
    }
    const Reply still = call("POST", "/rest/v1/rpc/list_team_members", team, token_of(ana_verified));
    EXPECT_EQ(still.json().size(), 1u) << still.body;
}

// The media store asks for the account's assurance like the tables: a first-step session of a
// protected account uploads nothing; the session that passed the factor does.
TEST_F(SecondFactorPolicies, TheMediaUploadAsksForTheAccountsAssurance) {
    const json ana = sign_up_and_in("ana@example.com");
    const json ana_verified = verify_factor(ana);
    const std::string first_step = token_of(password_grant("ana@example.com"));
    httplib::Client client("127.0.0.1", standins->port());
    const httplib::MultipartFormDataItems form = {{"source", "avatar", "", ""}, {"media", "JPEGDATA", "a.jpg", "image/jpeg"}};
    const auto refused = client.Post("/media", {{"Authorization", "Bearer " + first_step}}, form);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403) << refused->body;
    EXPECT_EQ(json::parse(refused->body)["success"], false);
    const auto stored = client.Post("/media", {{"Authorization", "Bearer " + token_of(ana_verified)}}, form);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->status, 200) << stored->body;
}

// The role helpers tell a first-step session nothing of its teams, and it joins none: the
// acceptance is refused before the invitation is even looked up.
TEST_F(SecondFactorPolicies, TheTeamHelpersAndTheAcceptanceAskForTheAccountsAssurance) {
    const json ana = sign_up_and_in("ana@example.com");
    const json ana_verified = verify_factor(ana);
    const std::string first_step = token_of(password_grant("ana@example.com"));
    const std::string category = category_of(ana, ana_verified);
    ASSERT_FALSE(category.empty());

    const struct {
        const char* function;
        json args;
        json raised;      // what the session that passed the factor hears
        json first_step;  // what a first-step session hears
    } helpers[] = {
        {"team_role", {{"p_category_id", category}}, "owner", nullptr},
        {"is_team_manager", {{"p_category_id", category}}, true, false},
        {"team_address_is_member", {{"p_category_id", category}, {"p_email", "ana@example.com"}}, true, false},
    };
    for (const auto& h : helpers) {
        const std::string path = std::string("/rest/v1/rpc/") + h.function;
        const Reply raised = call("POST", path, h.args, token_of(ana_verified));
        EXPECT_EQ(raised.status, 200) << h.function << ": " << raised.body;
        EXPECT_EQ(raised.json(), h.raised) << h.function;
        const Reply first = call("POST", path, h.args, first_step);
        EXPECT_EQ(first.status, 200) << h.function << ": " << first.body;
        EXPECT_EQ(first.json(), h.first_step) << h.function;
    }

    const json unknown = {{"p_token", "no-such-invitation"}};
    EXPECT_EQ(call("POST", "/rest/v1/rpc/accept_team_invitation", unknown, first_step).status, 403);
    EXPECT_NE(call("POST", "/rest/v1/rpc/accept_team_invitation", unknown, token_of(ana_verified)).status, 403);
    EXPECT_EQ(call("POST", "/rest/v1/rpc/accept_team_invitation_unguarded", unknown, token_of(ana_verified)).status, 403);
}

}  // namespace
}  // namespace tolvarium::standins::testing
