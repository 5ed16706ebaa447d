// The backend's row policies and functions on the real database: with a team of owner, admin and
// member and one account outside it, each may do exactly what its role allows; each account
// reaches only its own rows. Every case runs on a team (and rows) of its own.

#include "standins_fixture.hpp"

#include <functional>
#include <map>

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

const httplib::Headers kRepresentation = {{"Prefer", "return=representation"}};

class BackendPoliciesTest : public StandInsTest {
public:
    using StandInsTest::call;

    void SetUp() override {
        StandInsTest::SetUp();
        for (const char* who : {"owner", "admin", "member", "outsider"}) {
            accounts[who] = sign_up_and_in(std::string(who) + "@example.com");
        }
    }

    std::string id(const std::string& who) { return id_of(accounts.at(who)); }
    std::string token(const std::string& who) { return token_of(accounts.at(who)); }

    json seed(const std::string& table, const json& row) {
        auto stored = standins->insert_row(table, row);
        EXPECT_TRUE(stored) << table << ": " << (stored ? "" : stored.error());
        return stored ? *stored : json();
    }

    // A category of "owner" with "admin" and "member"; "outsider" is no member.
    std::string make_team() {
        const std::string category = seed("team_categories", {{"owner_id", id("owner")}, {"name", "Equipo"}, {"enc_key", "k"}})["id"];
        seed("team_members", {{"team_category_id", category}, {"member_id", id("admin")}, {"role", "admin"}});
        seed("team_members", {{"team_category_id", category}, {"member_id", id("member")}, {"role", "member"}});
        return category;
    }

    // The stored rows of a table that match a column value, policies ignored.
    std::size_t stored_count(const std::string& table, const std::string& column, const json& value) {
        std::size_t n = 0;
        for (const auto& row : standins->table_rows(table)) n += row.value(column, json()) == value;
        return n;
    }

    std::map<std::string, json> accounts;
};

// What one attempt did: whether it took effect, and the status it was answered with.
struct Outcome {
    bool took_effect = false;
    int status = 0;
};

// The owner's own refusal of this one is a 403 (the new row fails), the others' a 204 (no row).
constexpr int kNotChecked = 0;

struct Operation {
    std::string name;
    std::function<Outcome(BackendPoliciesTest&, const std::string& who, const std::string& category)> attempt;
    int refused_status;  // what a refusal answers: 204 for a change matching nothing, 403, 200 ...
    std::map<std::string, bool> allowed;  // by role
};

std::map<std::string, bool> only(std::initializer_list<const char*> roles) {
    std::map<std::string, bool> out{{"owner", false}, {"admin", false}, {"member", false}, {"outsider", false}};
    for (const char* role : roles) out[role] = true;
    return out;
}

std::vector<Operation> team_operations() {
    using T = BackendPoliciesTest;
    return {
        {"read the category", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("GET", "/rest/v1/team_categories?id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"rename the category", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"name", "Nuevo"}}, t.token(who));
             return Outcome{t.stored_count("team_categories", "name", "Nuevo") == 1, r.status};
         }, 204, only({"owner"})},
        {"hand the category to another owner", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("PATCH", "/rest/v1/team_categories?id=eq." + c, json{{"owner_id", t.id("admin")}}, t.token(who));
             return Outcome{t.stored_count("team_categories", "owner_id", t.id("admin")) == 1, r.status};
         }, kNotChecked, only({})},
        {"delete the category", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("DELETE", "/rest/v1/team_categories?id=eq." + c, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_categories", "id", c) == 0, r.status};
         }, 204, only({"owner"})},
        {"create a category owned by the owner", [](T& t, const std::string& who, const std::string&) {
             const Reply r = t.call("POST", "/rest/v1/team_categories", json{{"owner_id", t.id("owner")}, {"name", "Falsa"}, {"enc_key", "k"}},
                                    t.token(who));
             return Outcome{t.stored_count("team_categories", "name", "Falsa") == 1, r.status};
         }, 403, only({"owner"})},
        {"read the entries", [](T& t, const std::string& who, const std::string& c) {
             t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"title", "e"}, {"data_enc", "x"}});
             const Reply r = t.call("GET", "/rest/v1/team_entries?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"add an entry", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/team_entries",
                                    json{{"team_category_id", c}, {"created_by", t.id(who)}, {"title", "nueva"}, {"data_enc", "x"}},
                                    t.token(who), kRepresentation);
             return Outcome{t.stored_count("team_entries", "title", "nueva") == 1, r.status};
         }, 403, only({"owner", "admin"})},
        {"add an entry in another's name", [](T& t, const std::string& who, const std::string& c) {
             const std::string other = who == "owner" ? "admin" : "owner";
             const Reply r = t.call("POST", "/rest/v1/team_entries",
                                    json{{"team_category_id", c}, {"created_by", t.id(other)}, {"title", "nueva"}, {"data_enc", "x"}},
                                    t.token(who));
             return Outcome{t.stored_count("team_entries", "title", "nueva") == 1, r.status};
         }, 403, only({})},
        {"change an entry", [](T& t, const std::string& who, const std::string& c) {
             const std::string e = t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"data_enc", "x"}})["id"];
             const Reply r = t.call("PATCH", "/rest/v1/team_entries?id=eq." + e, json{{"title", "cambiada"}}, t.token(who));
             return Outcome{t.stored_count("team_entries", "title", "cambiada") == 1, r.status};
         }, 204, only({"owner", "admin"})},
        {"delete an entry", [](T& t, const std::string& who, const std::string& c) {
             const std::string e = t.seed("team_entries", {{"team_category_id", c}, {"created_by", t.id("owner")}, {"data_enc", "x"}})["id"];
             const Reply r = t.call("DELETE", "/rest/v1/team_entries?id=eq." + e, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_entries", "id", e) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"read the members", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("GET", "/rest/v1/team_members?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 3, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"list the members", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", c}}, t.token(who));
             return Outcome{r.json().size() == 3 && r.json()[0]["member_email"] == "owner@example.com", r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"remove the member", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("member"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("member")) == 0, r.status};
         }, 204, only({"owner", "admin", "member"})},
        {"remove the admin", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("admin"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("admin")) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"remove the owner", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("DELETE", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("owner"),
                                    std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("owner")) == 0, r.status};
         }, 204, only({})},
        {"join without an invitation", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/team_members",
                                    json{{"team_category_id", c}, {"member_id", t.id("outsider")}, {"role", "member"}}, t.token(who));
             return Outcome{t.stored_count("team_members", "member_id", t.id("outsider")) == 1, r.status};
         }, 403, only({})},
        {"change a role directly", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("PATCH", "/rest/v1/team_members?team_category_id=eq." + c + "&member_id=eq." + t.id("member"),
                                    json{{"role", "admin"}}, t.token(who));
             return Outcome{t.stored_count("team_members", "role", "admin") == 2, r.status};
         }, 204, only({})},
        {"promote the member", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/rpc/set_team_member_role",
                                    json{{"p_category_id", c}, {"p_member_id", t.id("member")}, {"p_role", "admin"}}, t.token(who));
             const bool promoted = t.stored_count("team_members", "role", "admin") == 2;
             EXPECT_EQ(r.json().contains("error"), !promoted) << r.body;
             return Outcome{promoted, r.status};
         }, 200, only({"owner"})},
        {"read the invitations", [](T& t, const std::string& who, const std::string& c) {
             t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "x@example.com"}, {"token", "t-" + who}});
             const Reply r = t.call("GET", "/rest/v1/team_invitations?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin"})},
        {"invite", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email",
                                    json{{"team_category_id", c}, {"invitee_email", "y@example.com"}, {"token", "t-" + who}, {"status", "pending"}},
                                    t.token(who), {{"Prefer", "return=representation,resolution=merge-duplicates"}});
             return Outcome{t.stored_count("team_invitations", "invitee_email", "y@example.com") == 1, r.status};
         }, 403, only({"owner", "admin"})},
        {"revoke an invitation", [](T& t, const std::string& who, const std::string& c) {
             const std::string i = t.seed("team_invitations", {{"team_category_id", c}, {"invitee_email", "x@example.com"}, {"token", "t-" + who}})["id"];
             const Reply r = t.call("DELETE", "/rest/v1/team_invitations?id=eq." + i, std::nullopt, t.token(who));
             return Outcome{t.stored_count("team_invitations", "id", i) == 0, r.status};
         }, 204, only({"owner", "admin"})},
        {"read the audit log", [](T& t, const std::string& who, const std::string& c) {
             t.seed("team_audit_log", {{"team_category_id", c}, {"action", "category_created"}});
             const Reply r = t.call("GET", "/rest/v1/team_audit_log?team_category_id=eq." + c + "&select=*", std::nullopt, t.token(who));
             return Outcome{r.json().size() == 1, r.status};
         }, 200, only({"owner", "admin", "member"})},
        {"log an action", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/rpc/log_team_action",
                                    json{{"p_category_id", c}, {"p_action", "member_left"}, {"p_target_label", nullptr}, {"p_details", json::object()}},
                                    t.token(who));
             return Outcome{t.stored_count("team_audit_log", "actor_id", t.id(who)) == 1, r.status};
         }, 403, only({"owner", "admin", "member"})},
        {"write the audit log directly", [](T& t, const std::string& who, const std::string& c) {
             const Reply r = t.call("POST", "/rest/v1/team_audit_log", json{{"team_category_id", c}, {"action", "falso"}}, t.token(who));
             return Outcome{t.stored_count("team_audit_log", "action", "falso") == 1, r.status};
         }, 403, only({})},
    };
}

TEST_F(BackendPoliciesTest, EachTeamRoleMayDoExactlyWhatItAllows) {
    for (const auto& operation : team_operations()) {
        for (const auto& [who, allowed] : operation.allowed) {
            const std::string category = make_team();
            const Outcome outcome = operation.attempt(*this, who, category);
            EXPECT_EQ(outcome.took_effect, allowed) << who << " may " << (allowed ? "" : "not ") << operation.name;
            if (!allowed && operation.refused_status != kNotChecked) {
                EXPECT_EQ(outcome.status, operation.refused_status) << who << ": " << operation.name;
            }
            // Clean slate for the next case: the owner's teams and everything in them go.
            call("DELETE", "/rest/v1/team_categories", std::nullopt, token("owner"));
            ASSERT_EQ(standins->table_rows("team_categories"), json::array()) << operation.name;
        }
    }
}


// A table of rows that belong to one account, and a row of it for an account.
struct OwnTable {
    std::string name;
    std::string owner_column;
    std::function<json(const std::string& account)> row;
    std::string changed_column;  // what an update sets to "cambiado"
    std::map<std::string, bool> allowed;  // read, insert, update, delete: on the account's own rows
};

std::vector<OwnTable> own_tables() {
    const auto all = std::map<std::string, bool>{{"read", true}, {"insert", true}, {"update", true}, {"delete", true}};
    return {
        {"vault_entries", "user_id", [](const std::string& a) {
             return json{{"user_id", a}, {"title_enc", "t"}, {"username_enc", "u"}, {"password_enc", "p"}, {"url_enc", ""},
                         {"notes_enc", ""}, {"category", "general"}, {"is_deleted", false}};
         }, "title_enc", all},
        {"user_profiles", "id", [](const std::string& a) { return json{{"id", a}, {"enc_salt", "sal"}}; }, "display_name", all},
        {"password_sends", "creator_id", [](const std::string& a) {
             return json{{"creator_id", a}, {"name", "n"}, {"data_enc", "x"}, {"max_views", 1}};
         }, "name", all},
        {"discord_links", "user_id", [](const std::string& a) { return json{{"user_id", a}, {"discord_user_id", "42"}}; },
         "discord_username", {{"read", true}, {"insert", false}, {"update", false}, {"delete", true}}},
    };
}

TEST_F(BackendPoliciesTest, AnAccountReachesOnlyItsOwnRows) {
    int round = 0;
    for (const auto& table : own_tables()) {
        for (const auto& [action, allowed_on_own] : table.allowed) {
            for (const bool own : {true, false}) {
                // Two fresh accounts per case: "me" acts, on its own row or on the other's.
                const std::string n = std::to_string(++round);
                const json me = sign_up_and_in("yo" + n + "@example.com");
                const json other = sign_up_and_in("otro" + n + "@example.com");
                const std::string target = own ? id_of(me) : id_of(other);
                const std::string label = table.name + " " + action + (own ? " own" : " other's");
                const std::string by_owner = "/rest/v1/" + table.name + "?" + table.owner_column + "=eq." + target;
                const auto stored = [&] { return stored_count(table.name, table.owner_column, target); };
                bool took_effect = false;
                Reply r;
                if (action == "insert") {
                    r = call("POST", "/rest/v1/" + table.name, table.row(target), token_of(me));
                    took_effect = stored() == 1;
                } else {
                    seed(table.name, table.row(target));
                    if (action == "read") {
                        r = call("GET", by_owner + "&select=*", std::nullopt, token_of(me));
                        took_effect = r.json().size() == 1;
                    } else if (action == "update") {
                        r = call("PATCH", by_owner, json{{table.changed_column, "cambiado"}}, token_of(me));
                        took_effect = false;
                        for (const auto& row : standins->table_rows(table.name)) {
                            took_effect |= row[table.owner_column] == target && row[table.changed_column] == "cambiado";
                        }
                    } else {
                        r = call("DELETE", by_owner, std::nullopt, token_of(me));
                        took_effect = stored() == 0;
                    }
                }
                const bool allowed = own && allowed_on_own;
                EXPECT_EQ(took_effect, allowed) << label;
                if (!allowed) {
                    EXPECT_EQ(r.status, action == "insert" ? 403 : action == "read" ? 200 : 204) << label << r.body;
                }
            }
        }
    }
}

TEST_F(BackendPoliciesTest, AnAccountCannotMoveItsRowToAnother) {
    const std::string entry = seed("vault_entries", own_tables()[0].row(id("owner")))["id"];
    const Reply moved = call("PATCH", "/rest/v1/vault_entries?id=eq." + entry, json{{"user_id", id("outsider")}}, token("owner"));
    EXPECT_EQ(moved.status, 403);
    EXPECT_EQ(moved.json()["code"], "42501");
    EXPECT_EQ(stored_count("vault_entries", "user_id", id("owner")), 1u);
}

TEST_F(BackendPoliciesTest, TheAnonymousKeyReachesNoTableAndNoTeamFunction) {
    const std::string category = make_team();
    for (const auto& table : own_tables()) {
        seed(table.name, table.row(id("owner")));
        EXPECT_EQ(call("GET", "/rest/v1/" + table.name + "?select=*").json(), json::array()) << table.name;
        EXPECT_EQ(call("POST", "/rest/v1/" + table.name, table.row(id("owner"))).status, 401) << table.name;
    }
    EXPECT_EQ(call("GET", "/rest/v1/team_categories?select=*").json(), json::array());
    for (const auto& [function, args] : std::vector<std::pair<std::string, json>>{
             {"list_team_members", {{"p_category_id", category}}},
             {"log_team_action", {{"p_category_id", category}, {"p_action", "x"}}},
             {"set_team_member_role", {{"p_category_id", category}, {"p_member_id", id("member")}, {"p_role", "admin"}}},
             {"accept_team_invitation", {{"p_token", "t"}}}}) {
        const Reply r = call("POST", "/rest/v1/rpc/" + function, args);
        EXPECT_EQ(r.status, 401) << function << r.body;
        EXPECT_EQ(r.json()["code"], "42501") << function;
    }
}

TEST_F(BackendPoliciesTest, TheFunctionsBehindThePoliciesAreOutOfTheClientsReach) {
    const std::string category = make_team();
    const Reply forged = call("POST", "/rest/v1/rpc/append_team_audit",
                              json{{"p_category_id", category}, {"p_action", "falso"}, {"p_target_label", nullptr}, {"p_details", json::object()}},
                              token("outsider"));
    EXPECT_EQ(forged.status, 403) << forged.body;
    EXPECT_EQ(forged.json()["code"], "42501");
    EXPECT_EQ(stored_count("team_audit_log", "action", "falso"), 0u);
}

TEST_F(BackendPoliciesTest, OnlyTheInvitedAccountAcceptsAPendingInvitation) {
    const std::string category = make_team();
    seed("team_invitations", {{"team_category_id", category}, {"invitee_email", "outsider@example.com"}, {"token", "tok"}});
    const auto accept = [&](const std::string& who) {
        return call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", "tok"}}, token(who));
    };
    EXPECT_EQ(accept("member").status, 403);
    const Reply accepted = accept("outsider");
    ASSERT_EQ(accepted.status, 200) << accepted.body;
    EXPECT_EQ(accepted.json()["role"], "member");
    EXPECT_EQ(accepted.json()["member_id"], id("outsider"));
    EXPECT_EQ(standins->table_rows("team_invitations")[0]["status"], "accepted");
    EXPECT_EQ(stored_count("team_audit_log", "action", "invite_accepted"), 1u);
    // Used once: a second acceptance is refused.
    EXPECT_EQ(accept("outsider").status, 400);
    EXPECT_EQ(call("POST", "/rest/v1/rpc/accept_team_invitation", json{{"p_token", "nada"}}, token("outsider")).status, 404);
}

TEST_F(BackendPoliciesTest, TheSharePageOpensASendUntilItsViewsOrTimeRunOut) {
    const std::string limited = seed("password_sends", {{"creator_id", id("owner")}, {"data_enc", "x"}, {"max_views", 2}})["id"];
    const std::string expired = seed("password_sends", {{"creator_id", id("owner")}, {"data_enc", "x"},
                                                        {"expires_at", "2020-01-01T00:00:00+00:00"}})["id"];
    const auto open = [&](const std::string& send) {
        return call("POST", "/rest/v1/rpc/open_password_send", json{{"p_id", send}});  // the anonymous key
    };
    const Reply first = open(limited);
    ASSERT_EQ(first.status, 200) << first.body;
    EXPECT_EQ(first.json()["data_enc"], "x");
    EXPECT_EQ(first.json()["view_count"], 1);
    EXPECT_EQ(open(limited).status, 200);
    EXPECT_EQ(open(limited).status, 404);
    EXPECT_EQ(open(expired).status, 404);
    EXPECT_EQ(open("00000000-0000-4000-8000-000000000000").status, 404);
}

}  // namespace
}  // namespace tolvarium::standins::testing
