// Every team list reads all of its rows whatever the backend answers to one request: a backend
// that caps its replies below what was asked is read page after page, and a row deleted while a
// list is being read moves no other row out of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <future>
#include <thread>

#include "commands/team_category_commands.hpp"
#include "commands/team_entry_commands.hpp"
#include "commands/team_invitation_commands.hpp"
#include "commands/team_member_commands.hpp"
#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_requests.hpp"
#include "team_fixture.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::testing {
namespace {

using namespace tolvarium::commands;
using namespace std::chrono_literals;
using nlohmann::json;

class TeamListsTest : public ThreeMemberTeamTest {
protected:
    // An entry written straight into the table, titled `title`, readable with the category key.
    std::string seed_entry(const std::string& title) {
        const std::string data_enc = *encrypt_field(write_entry_plaintext({"ana", "clave", "", "", ""}),
                                                    *team_secret_key(category_key));
        auto row = standins->insert_row("team_entries", {{"team_category_id", category}, {"created_by", accounts["olga"].id},
                                                         {"title", title}, {"data_enc", data_enc}});
        EXPECT_TRUE(row) << row.error();
        return row ? (*row)["id"].get<std::string>() : "";
    }

    static std::vector<std::string> texts(const json& rows, const char* key) {
        std::vector<std::string> out;
        for (const auto& row : rows) out.push_back(row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : "");
        return out;
    }
};

TEST_F(TeamListsTest, ABackendThatAnswersFewerRowsThanAskedIsReadPageAfterPage) {
    for (const char* title : {"e0", "e1", "e2", "e3", "e4"}) seed_entry(title);
    for (const char* name : {"Otra 1", "Otra 2"}) ASSERT_TRUE(team_create_category(name, as("olga")));
    for (const char* email : {"p1@example.com", "p2@example.com", "p3@example.com"}) {
        ASSERT_TRUE(standins->insert_row("team_invitations", {{"team_category_id", category}, {"invitee_email", email},
                                                              {"token", std::string("t-") + email}}));
    }
    ASSERT_TRUE(team_rename_category(category, "Equipo Uno", as("olga")));  // the newest audit row
    const std::size_t invitations = rows("team_invitations", category).size();
    const std::size_t audit_rows = rows("team_audit_log", category).size();
    ASSERT_GT(audit_rows, 2u);
    ASSERT_EQ(standins->configure({{"max_rows", 2}}), "");

    struct Case {
        const char* list;
        std::function<CommandResult<nlohmann::ordered_json>()> run;
        std::function<void(const json&)> holds;
    };
    const std::vector<Case> cases = {
        {"categories", [&] { return team_list_categories(as("olga")); },
         [](const json& listed) { EXPECT_EQ(texts(listed, "name"), (std::vector<std::string>{"Equipo Uno", "Otra 1", "Otra 2"})); }},
        {"entries", [&] { return team_list_entries(category, category_key, as("mia")); },
         [](const json& listed) { EXPECT_EQ(texts(listed, "title"), (std::vector<std::string>{"e0", "e1", "e2", "e3", "e4"})); }},
        {"members", [&] { return team_list_members(category, as("mia")); },
         [&](const json& listed) {
             ASSERT_EQ(listed.size(), 3u);
             EXPECT_EQ(listed[0]["member_id"], accounts["olga"].id);
         }},
        {"invitations", [&] { return team_list_invitations(category, as("adam")); },
         [&](const json& listed) { EXPECT_EQ(listed.size(), invitations); }},
        {"audit trail", [&] { return team_list_audit_log(category, std::nullopt, as("olga")); },
         [&](const json& listed) {
             ASSERT_EQ(listed.size(), audit_rows);
             EXPECT_EQ(listed[0]["action"], "category_renamed") << "newest first";
         }},
    };
    for (const auto& c : cases) {
        auto listed = c.run();
        ASSERT_TRUE(listed) << c.list << ": " << listed.error();
        SCOPED_TRACE(c.list);
        c.holds(json::parse(listed->dump()));
    }
    // The audit trail's own limit still holds across pages.
    auto newest = team_list_audit_log(category, 3, as("mia"));
    ASSERT_TRUE(newest) << newest.error();
    EXPECT_EQ(newest->size(), 3u);
}

TEST_F(TeamListsTest, ARowDeletedBetweenTwoPagesTakesNoOtherRowWithIt) {
    for (const char* title : {"e0", "e1", "e2", "e3", "e4"}) seed_entry(title);
    ASSERT_EQ(standins->configure({{"max_rows", 2}}), "");
    // The second page waits until a row of the first is gone.
    standins::FaultSpec hold;
    hold.method = "GET";
    hold.path = "/rest/v1/team_entries";
    hold.query_contains = "id=gt.";
    hold.delay = 1500ms;
    hold.times = 1;
    standins->add_fault(hold);

    standins->clear_requests();
    auto listing = std::async(std::launch::async, [&] { return team_list_entries(category, category_key, as("mia")); });
    for (int waited = 0; waited < 200 && standins->requests_to("GET", "/rest/v1/team_entries").size() < 2; ++waited) {
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(standins->requests_to("GET", "/rest/v1/team_entries").size(), 2u) << "the second page was asked for";
    // The first page held the two smallest ids; one of them goes.
    std::vector<std::string> ids;
    for (const auto& row : rows("team_entries", category)) ids.push_back(row["id"]);
    std::sort(ids.begin(), ids.end());
    ASSERT_TRUE(team_delete_entry(ids[0], category, "", as("olga")));

    auto listed = listing.get();
    ASSERT_TRUE(listed) << listed.error();
    std::vector<std::string> listed_ids;
    for (const auto& entry : *listed) listed_ids.push_back(entry["id"]);
    std::sort(listed_ids.begin(), listed_ids.end());
    EXPECT_EQ(listed_ids, ids) << "every row that stayed is listed, and the deleted one as it was read";
}

}  // namespace
}  // namespace tolvarium::testing
