// Three accounts on three devices share one category: the backend's policies decide what each
// role may do, every refusal reaches the caller as a failure with the tables unchanged, and the
// audit log records exactly the accepted changes with their actor and target.

#include <gtest/gtest.h>

#include <set>

#include "commands/team_category_commands.hpp"
#include "commands/team_entry_commands.hpp"
#include "commands/team_invitation_commands.hpp"
#include "commands/team_member_commands.hpp"
#include "support/base64.hpp"
#include "team_fixture.hpp"

namespace tolvarium::testing {
namespace {

using namespace tolvarium::commands;

class TeamRolesTest : public ThreeMemberTeamTest {};

TEST_F(TeamRolesTest, CategoryCarriesItsKeyToEveryMember) {
    auto listed = team_list_categories(as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    const auto& seen = (*listed)[0];
    EXPECT_EQ(seen["owner_id"], accounts["olga"].id);
    EXPECT_EQ(seen["name"], "Equipo");
    auto key = base64_decode(seen["enc_key"].get<std::string>());
    ASSERT_TRUE(key);
    EXPECT_EQ(key->size(), 32u);

    auto members = team_list_members(category, as("mia"));
    ASSERT_TRUE(members) << members.error();
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0]["role"], "owner");
}

TEST_F(TeamRolesTest, RefusedChangesFailAndLeaveTheTablesAlone) {
    const auto categories_before = rows("team_categories", category);
    const auto members_before = rows("team_members", category);
    const auto audit_before = rows("team_audit_log", category).size();

    struct Attempt {
        const char* who;
        const char* what;
        std::function<CommandResult<void>(SharedVault&)> change;
    };
    const std::string owner_id = accounts["olga"].id, admin_id = accounts["adam"].id;
    const std::vector<Attempt> attempts = {
        {"mia", "rename", [&](SharedVault& s) { return team_rename_category(category, "Mío", s); }},
        {"adam", "rename", [&](SharedVault& s) { return team_rename_category(category, "Nuestro", s); }},
        {"mia", "delete", [&](SharedVault& s) { return team_delete_category(category, s); }},
        {"adam", "delete", [&](SharedVault& s) { return team_delete_category(category, s); }},
        {"mia", "remove admin", [&](SharedVault& s) { return team_remove_member(category, admin_id, "adam", s); }},
        {"adam", "remove owner", [&](SharedVault& s) { return team_remove_member(category, owner_id, "olga", s); }},
        {"mia", "promote self",
         [&](SharedVault& s) { return team_set_member_role(category, accounts["mia"].id, "admin", "mia", s); }},
        {"adam", "demote owner", [&](SharedVault& s) { return team_set_member_role(category, owner_id, "member", "olga", s); }},
        {"olga", "leave as owner", [&](SharedVault& s) { return team_leave(category, s); }},
        {"olga", "remove unknown id",
         [&](SharedVault& s) { return team_remove_member(category, "00000000-0000-4000-8000-000000000000", "x", s); }},
        // A filter smuggled into an id stays part of the value.
        {"olga", "smuggled filter",
         [&](SharedVault& s) { return team_remove_member(category, admin_id + "&member_id=neq.x", "adam", s); }},
    };
    for (const auto& attempt : attempts) {
        auto outcome = attempt.change(as(attempt.who));
        EXPECT_FALSE(outcome) << attempt.who << ": " << attempt.what;
        if (!outcome) {
            EXPECT_FALSE(outcome.error().empty()) << attempt.what;
        }
    }
    EXPECT_EQ(rows("team_categories", category), categories_before);
    EXPECT_EQ(rows("team_members", category), members_before);
    EXPECT_EQ(rows("team_audit_log", category).size(), audit_before);

    auto invitations = team_list_invitations(category, as("mia"));
    ASSERT_TRUE(invitations);
    EXPECT_TRUE(invitations->empty());
}

TEST_F(TeamRolesTest, AdminManagesMembersBelowOwnerAndMemberLeavesOnce) {
    ASSERT_TRUE(team_remove_member(category, accounts["mia"].id, "mia", as("adam")));
    EXPECT_EQ(rows("team_members", category).size(), 2u);

    auto again = team_invite(category, "Equipo", "carla@example.com", as("adam"));
    ASSERT_TRUE(again) << again.error();
    auto& carla = sign_up("carla");
    accept(carla, mailed_invitation_token(carla.email));
    ASSERT_TRUE(team_leave(category, *carla.state));
    auto twice = team_leave(category, *carla.state);
    ASSERT_FALSE(twice);

    std::size_t left = 0;
    for (const auto& row : rows("team_audit_log", category)) left += row["action"] == "member_left";
    EXPECT_EQ(left, 1u);
}

TEST_F(TeamRolesTest, AuditListsEveryAcceptedChangeWithActorAndTarget) {
    ASSERT_TRUE(team_rename_category(category, "  Equipo Uno  ", as("olga")));
    ASSERT_TRUE(team_leave(category, as("mia")));

    auto audit = team_list_audit_log(category, 100, as("adam"));
    ASSERT_TRUE(audit) << audit.error();
    std::vector<std::tuple<std::string, std::string, std::string>> seen;  // oldest first
    for (auto it = audit->rbegin(); it != audit->rend(); ++it) {
        seen.emplace_back((*it)["action"], (*it)["actor_id"].is_string() ? (*it)["actor_id"].get<std::string>() : "",
                          (*it)["target_label"].is_string() ? (*it)["target_label"].get<std::string>() : "");
    }
    const auto& olga = accounts["olga"].id;
    const std::vector<std::tuple<std::string, std::string, std::string>> expected = {
        {"category_created", olga, "Equipo"},
        {"member_invited", olga, "adam@example.com"},
        {"invite_accepted", accounts["adam"].id, "adam@example.com"},
        {"member_invited", olga, "mia@example.com"},
        {"invite_accepted", accounts["mia"].id, "mia@example.com"},
        {"member_role_changed", olga, "adam@example.com"},
        {"category_renamed", olga, "Equipo Uno"},
        {"member_left", accounts["mia"].id, ""},
    };
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(rows("team_categories", category)[0]["name"], "Equipo Uno");
}

TEST_F(TeamRolesTest, AThousandAndOneMembersListAsAThousandAndOne) {
    // More members than the backend's function answers to one call.
    for (int n = 0; n < 998; ++n) {
        const std::string id = standins->create_user("m" + std::to_string(n) + "@example.com", "");
        ASSERT_TRUE(standins->insert_row("team_members", {{"team_category_id", category}, {"member_id", id}, {"role", "member"}}));
    }
    auto members = team_list_members(category, as("mia"));
    ASSERT_TRUE(members) << members.error();
    ASSERT_EQ(members->size(), 1001u);
    std::set<std::string> ids;
    for (const auto& member : *members) ids.insert(member["member_id"].get<std::string>());
    EXPECT_EQ(ids.size(), 1001u);
    EXPECT_EQ((*members)[0]["role"], "owner");
}

// An accepted create whose returned row carries no id is no new category, whatever else it holds.
TEST_F(TeamRolesTest, ACreatedRowWithoutItsIdIsAnError) {
    for (const char* body : {R"([{}])", R"([{"id":7,"name":"Otra","enc_key":"k"}])", R"([{"ok":true}])"}) {
        standins::FaultSpec reply;
        reply.method = "POST";
        reply.path = "/rest/v1/team_categories";
        reply.status = 201;
        reply.body = body;
        const int fault = standins->add_fault(reply);
        auto created = team_create_category("Otra", as("olga"));
        standins->remove_fault(fault);
        ASSERT_FALSE(created) << body;
        EXPECT_EQ(created.error(), "Error del servidor: Categoría sin id") << body;
    }
}

TEST_F(TeamRolesTest, EveryListFailsOnARefusedOrUnreadableReply) {
    ASSERT_TRUE(team_add_entry(category, category_key, {"Wifi", {"", "clave", "", "", ""}}, as("olga")));
    using List = std::function<CommandResult<nlohmann::ordered_json>()>;
    const std::vector<std::tuple<std::string, std::string, List>> lists = {
        {"GET", "/rest/v1/team_categories", [&] { return team_list_categories(as("olga")); }},
        {"GET", "/rest/v1/team_entries", [&] { return team_list_entries(category, category_key, as("olga")); }},
        {"POST", "/rest/v1/rpc/list_team_members", [&] { return team_list_members(category, as("olga")); }},
        {"GET", "/rest/v1/team_invitations", [&] { return team_list_invitations(category, as("olga")); }},
        {"GET", "/rest/v1/team_audit_log", [&] { return team_list_audit_log(category, 100, as("olga")); }},
    };
    struct Reply {
        int status;
        std::string body;
        std::string content_type;
        std::string answer_starts;
    };
    const std::vector<Reply> replies = {
        {503, "<html><body>Service Unavailable</body></html>", "text/html", "Error"},
        {200, "<html><body>portal cautivo</body></html>", "text/html", "Error del servidor: "},
        {200, R"({"rows":[]})", "application/json", "Error del servidor: "},
        {500, R"({"message":"boom"})", "application/json", "Error en listar "},
    };
    for (const auto& [method, path, list] : lists) {
        for (const auto& reply : replies) {
            standins::FaultSpec fault;
            fault.method = method;
            fault.path = path;
            fault.status = reply.status;
            fault.body = reply.body;
            fault.content_type = reply.content_type;
            fault.times = 1;
            standins->add_fault(fault);
            auto listed = list();
            ASSERT_FALSE(listed) << path << " " << reply.status << " " << reply.body << ": " << listed->dump();
            EXPECT_TRUE(listed.error().starts_with(reply.answer_starts)) << path << ": " << listed.error();
        }
        auto listed = list();
        ASSERT_TRUE(listed) << path << ": " << listed.error();
        EXPECT_FALSE(listed->empty()) << path;
    }
}

TEST_F(TeamRolesTest, InvitationsRenewWhilePendingAndStayAcceptedAfterwards) {
    auto& owner = as("olga");
    auto first = team_invite(category, "Equipo", "nora@example.com", owner);
    auto second = team_invite(category, "Equipo", "NORA@example.com", owner);
    ASSERT_TRUE(first && second);
    EXPECT_NE((*first)["token"], (*second)["token"]);

    auto accepted_again = team_invite(category, "Equipo", "mia@example.com", owner);
    EXPECT_FALSE(accepted_again);
    std::size_t pending = 0, accepted = 0;
    for (const auto& row : rows("team_invitations", category)) {
        pending += row["status"] == "pending";
        accepted += row["status"] == "accepted";
    }
    EXPECT_EQ(pending, 1u);
    EXPECT_EQ(accepted, 2u);

    auto listed = team_list_invitations(category, owner);
    ASSERT_TRUE(listed);
    std::string nora_id;
    for (const auto& row : *listed) {
        EXPECT_FALSE(row.contains("token"));
        if (row["invitee_email"] == "nora@example.com") nora_id = row["id"];
    }
    ASSERT_FALSE(nora_id.empty());
    EXPECT_FALSE(team_revoke_invitation(nora_id, category, "nora@example.com", as("mia")));
    ASSERT_TRUE(team_revoke_invitation(nora_id, category, " Nora@Example.com", owner));
    EXPECT_FALSE(team_revoke_invitation(nora_id, category, "nora@example.com", owner));

    std::size_t revoked = 0;
    for (const auto& row : rows("team_audit_log", category)) {
        if (row["action"] != "invite_revoked") continue;
        ++revoked;
        EXPECT_EQ(row["target_label"], "nora@example.com");
    }
    EXPECT_EQ(revoked, 1u);
}

}  // namespace
}  // namespace tolvarium::testing
