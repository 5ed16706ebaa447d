// Team tables and functions: what the owner, an admin and a member may do.

#include <functional>

#include "standins_fixture.hpp"

namespace tolvarium::standins::testing {
namespace {

using nlohmann::json;

const httplib::Headers kRepresentation = {{"Prefer", "return=representation"}};
const httplib::Headers kInviteUpsert = {{"Prefer", "return=representation,resolution=merge-duplicates"}};
const std::string kInvitePath = "/rest/v1/team_invitations?on_conflict=team_category_id,invitee_email";

class TeamsTest : public StandInsTest {
protected:
    void SetUp() override {
        StandInsTest::SetUp();
        owner = sign_up_and_in("duena@example.com");
        member = sign_up_and_in("miembro@example.com");
        const Reply created = call("POST", "/rest/v1/team_categories",
                                   json{{"owner_id", id_of(owner)}, {"name", "Equipo"}, {"enc_key", std::string(43, 'A') + "="}},
                                   token_of(owner), kRepresentation);
        ASSERT_EQ(created.status, 201) << created.body;
        category = created.json().back()["id"].get<std::string>();
        join("miembro@example.com");
    }

    // The owner invites the address and its account accepts.
    void join(const std::string& email) {
        const Reply invited = call("POST", kInvitePath,
                                   json{{"invitee_email", email}, {"status", "pending"}, {"team_category_id", category}, {"token", "tok-" + email}},
                                   token_of(owner), kInviteUpsert);
        ASSERT_EQ(invited.status, 201) << invited.body;
        httplib::Client client("127.0.0.1", standins->port());
        auto accepted = client.Post("/__test/team/accept", json{{"token", "tok-" + email}}.dump(), "application/json");
        ASSERT_TRUE(accepted && accepted->status == 200) << (accepted ? accepted->body : "no reply");
    }

    Reply set_role(const json& who, const json& target, const std::string& role) {
        return call("POST", "/rest/v1/rpc/set_team_member_role",
                    json{{"p_category_id", category}, {"p_member_id", id_of(target)}, {"p_role", role}}, token_of(who));
    }

    Reply add_entry(const json& who, const std::string& title) {
        return call("POST", "/rest/v1/team_entries",
                    json{{"created_by", id_of(who)}, {"data_enc", "cifrado"}, {"team_category_id", category}, {"title", title}},
                    token_of(who), kRepresentation);
    }

    json owner, member;
    std::string category;
};

TEST_F(TeamsTest, MembersListWithRolesEmailsAndTheOwnerFirst) {
    call("POST", "/rest/v1/user_profiles", json{{"id", id_of(member)}, {"display_name", "Miembro"}}, token_of(member));
    const Reply listed = call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", category}}, token_of(member));
    ASSERT_EQ(listed.status, 200) << listed.body;
    const json members = listed.json();
    ASSERT_EQ(members.size(), 2u);
    EXPECT_EQ(members[0]["role"], "owner");
    EXPECT_EQ(members[0]["member_email"], "duena@example.com");
    EXPECT_EQ(members[1]["role"], "member");
    EXPECT_EQ(members[1]["display_name"], "Miembro");
    for (const char* key : {"id", "team_category_id", "member_id", "joined_at"}) EXPECT_TRUE(members[1][key].is_string()) << key;

    const json outsider = sign_up_and_in("fuera@example.com");
    EXPECT_EQ(call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", category}}, token_of(outsider)).json(), json::array());
    EXPECT_EQ(call("GET", "/rest/v1/team_categories?select=*&order=created_at.asc", std::nullopt, token_of(outsider)).json(), json::array());
}

TEST_F(TeamsTest, AMemberIsRefusedWhatOnlyTheOwnerMayDo) {
    const std::string by_id = "/rest/v1/team_categories?id=eq." + category;
    // Rename and delete match no row the member may change: accepted, nothing changes.
    EXPECT_EQ(call("PATCH", by_id, json{{"name", "Mío"}}, token_of(member)).status, 204);
    EXPECT_EQ(call("DELETE", by_id, std::nullopt, token_of(member)).status, 204);
    const json seen = call("GET", "/rest/v1/team_categories?select=*", std::nullopt, token_of(member)).json();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0]["name"], "Equipo");

    const Reply invite = call("POST", kInvitePath,
                              json{{"invitee_email", "x@example.com"}, {"status", "pending"}, {"team_category_id", category}, {"token", "t"}},
                              token_of(member), kInviteUpsert);
    EXPECT_EQ(invite.status, 403);
    EXPECT_EQ(invite.json()["code"], "42501");

    const Reply role = set_role(member, member, "admin");
    EXPECT_EQ(role.status, 200);
    EXPECT_TRUE(role.json()["error"].is_string());

    const Reply entry = add_entry(member, "intento");
    EXPECT_EQ(entry.status, 403);

    // The owner's own membership cannot be removed by a member.
    EXPECT_EQ(call("DELETE", "/rest/v1/team_members?team_category_id=eq." + category + "&member_id=eq." + id_of(owner),
                   std::nullopt, token_of(member)).status, 204);
    EXPECT_EQ(call("POST", "/rest/v1/rpc/list_team_members", json{{"p_category_id", category}}, token_of(owner)).json().size(), 2u);
}

TEST_F(TeamsTest, TheOwnerPromotesAnAdminWhoMayThenWriteEntries) {
    EXPECT_EQ(call("PATCH", "/rest/v1/team_categories?id=eq." + category, json{{"name", "Nuevo"}}, token_of(owner)).status, 204);
    EXPECT_EQ(standins->table_rows("team_categories")[0]["name"], "Nuevo");

    const Reply promoted = set_role(owner, member, "admin");
    ASSERT_EQ(promoted.status, 200);
    EXPECT_FALSE(promoted.json().contains("error"));
    const Reply entry = add_entry(member, "compartida");
    ASSERT_EQ(entry.status, 201) << entry.body;
    EXPECT_TRUE(entry.json().back()["id"].is_string());
    EXPECT_TRUE(entry.json().back()["updated_at"].is_string());

    // An admin still may not change roles, and nobody may demote the owner.
    EXPECT_TRUE(set_role(member, owner, "member").json()["error"].is_string());
    EXPECT_TRUE(set_role(owner, owner, "member").json()["error"].is_string());
    EXPECT_TRUE(set_role(owner, member, "owner").json()["error"].is_string());
}

TEST_F(TeamsTest, ReinvitingAnAddressRenewsItsOneInvitation) {
    const json body = {{"invitee_email", "nuevo@example.com"}, {"status", "pending"}, {"team_category_id", category}, {"token", "uno"}};
    const Reply first = call("POST", kInvitePath, body, token_of(owner), kInviteUpsert);
    json second_body = body;
    second_body["token"] = "dos";
    const Reply second = call("POST", kInvitePath, second_body, token_of(owner), kInviteUpsert);
    ASSERT_EQ(second.status, 201) << second.body;
    EXPECT_EQ(second.json().back()["token"], "dos");
    EXPECT_EQ(second.json().back()["id"], first.json().back()["id"]);
    const json listed = call("GET", "/rest/v1/team_invitations?team_category_id=eq." + category + "&select=*&order=created_at.asc",
                             std::nullopt, token_of(owner)).json();
    // The member's accepted invitation and the renewed one.
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[1]["status"], "pending");
    EXPECT_EQ(call("GET", "/rest/v1/team_invitations?select=*", std::nullopt, token_of(member)).json(), json::array());
}

TEST_F(TeamsTest, AuditRowsAreWrittenByTheDatabaseWithTheActor) {
    ASSERT_EQ(add_entry(owner, "compartida").status, 201);
    ASSERT_EQ(set_role(owner, member, "admin").status, 200);
    const Reply log = call("GET", "/rest/v1/team_audit_log?team_category_id=eq." + category + "&select=*&order=created_at.desc&limit=2",
                           std::nullopt, token_of(member));
    ASSERT_EQ(log.status, 200);
    ASSERT_EQ(log.json().size(), 2u);
    EXPECT_EQ(log.json()[0]["action"], "member_role_changed");
    EXPECT_EQ(log.json()[0]["actor_id"], id_of(owner));
    EXPECT_EQ(log.json()[0]["actor_label"], "duena@example.com");
    EXPECT_EQ(log.json()[0]["details"], json({{"role", "admin"}}));
    EXPECT_EQ(log.json()[0]["target_label"], "miembro@example.com");
    EXPECT_EQ(log.json()[1]["action"], "entry_created");
    EXPECT_EQ(log.json()[1]["target_label"], "compartida");
    // Clients cannot write the log, neither directly nor through a function.
    EXPECT_EQ(call("POST", "/rest/v1/team_audit_log", json{{"team_category_id", category}, {"action", "falso"}}, token_of(owner)).status, 403);
    EXPECT_EQ(call("POST", "/rest/v1/rpc/log_team_action", json{{"p_action", "x"}, {"p_category_id", category}, {"p_details", json::object()}},
                   token_of(owner)).status, 404);
}

TEST_F(TeamsTest, AMemberLeavesAndTheOwnersDeleteTakesTheTeamAlong) {
    EXPECT_EQ(call("DELETE", "/rest/v1/team_members?team_category_id=eq." + category + "&member_id=eq." + id_of(member),
                   std::nullopt, token_of(member)).status, 204);
    EXPECT_EQ(call("GET", "/rest/v1/team_categories?select=*", std::nullopt, token_of(member)).json(), json::array());

    add_entry(owner, "dentro");
    EXPECT_EQ(call("DELETE", "/rest/v1/team_categories?id=eq." + category, std::nullopt, token_of(owner)).status, 204);
    for (const char* table : {"team_categories", "team_entries", "team_members", "team_invitations"}) {
        EXPECT_EQ(standins->table_rows(table), json::array()) << table;
    }
}

// What a member's team list shows moves that member's revision stamp, so an idle device that reads
// only the stamp learns of it; the team's entries and an outsider's stamp are left alone.
TEST_F(TeamsTest, ChangesOfWhatATeamListShowsMoveTheMembersStamps) {
    const json outsider = sign_up_and_in("fuera@example.com");
    auto stamp = [&](const json& who) {
        const json rows = call("GET", "/rest/v1/account_revisions?select=revision", std::nullopt, token_of(who)).json();
        return rows.is_array() && rows.size() == 1 ? rows[0]["revision"].get<long long>() : 0LL;
    };
    const std::string by_id = "/rest/v1/team_categories?id=eq." + category;
    struct Step {
        const char* what;
        std::function<void()> change;
        bool owner_moves;
        bool member_moves;
    };
    const Step steps[] = {
        {"an entry added", [&] { ASSERT_EQ(add_entry(owner, "router").status, 201); }, false, false},
        {"a rename", [&] { ASSERT_EQ(call("PATCH", by_id, json{{"name", "Oficina"}}, token_of(owner)).status, 204); },
         true, true},
        {"a rename to the same name", [&] { ASSERT_EQ(call("PATCH", by_id, json{{"name", "Oficina"}}, token_of(owner)).status, 204); },
         false, false},
        {"a new key", [&] { ASSERT_EQ(call("PATCH", by_id, json{{"enc_key", std::string(43, 'B') + "="}}, token_of(owner)).status, 204); },
         true, true},
        {"a role changed", [&] { ASSERT_EQ(set_role(owner, member, "admin").status, 200); }, false, true},
        {"the member leaves",
         [&] {
             ASSERT_EQ(call("DELETE", "/rest/v1/team_members?team_category_id=eq." + category + "&member_id=eq." + id_of(member),
                            std::nullopt, token_of(member)).status, 204);
         },
         false, true},
        {"the member joins again", [&] { join("miembro@example.com"); }, false, true},
        {"the category deleted", [&] { ASSERT_EQ(call("DELETE", by_id, std::nullopt, token_of(owner)).status, 204); }, true, true},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const long long owner_before = stamp(owner), member_before = stamp(member), outsider_before = stamp(outsider);
        step.change();
        EXPECT_EQ(stamp(owner) > owner_before, step.owner_moves);
        EXPECT_EQ(stamp(member) > member_before, step.member_moves);
        EXPECT_EQ(stamp(outsider), outsider_before);
    }
}

TEST_F(TeamsTest, EntriesAreReadByMembersOnly) {
    ASSERT_EQ(add_entry(owner, "compartida").status, 201);
    const json outsider = sign_up_and_in("fuera@example.com");
    const std::string path = "/rest/v1/team_entries?team_category_id=eq." + category + "&select=*&order=created_at.asc";
    for (const auto& [who, count] : std::vector<std::pair<json, std::size_t>>{{owner, 1}, {member, 1}, {outsider, 0}}) {
        EXPECT_EQ(call("GET", path, std::nullopt, token_of(who)).json().size(), count) << who["user"]["email"];
    }
}

TEST_F(TeamsTest, UnknownFunctionsAndArgumentsAreNotFound) {
    for (const json& body : {json{{"p_category_id", category}}, json::object()}) {
        const Reply r = call("POST", "/rest/v1/rpc/set_team_member_role", body, token_of(owner));
        EXPECT_EQ(r.status, 404);
        EXPECT_EQ(r.json()["code"], "PGRST202");
    }
    EXPECT_EQ(call("POST", "/rest/v1/rpc/drop_everything", json::object(), token_of(owner)).status, 404);
}

}  // namespace
}  // namespace tolvarium::standins::testing
