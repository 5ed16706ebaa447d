// Team entries among three accounts: the owner and the admin write, every member reads them
// decrypted under the category key, and whatever the policies refuse or reach no row fails
// with the tables, the audit log and the telemetry untouched.

#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "commands/team_category_commands.hpp"
#include "commands/team_entry_commands.hpp"
#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/base64.hpp"
#include "team_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::testing {
namespace {

using namespace tolvarium::commands;

const TeamEntryInput kMail{"Correo", {"olga", "p\"a\\s\ns ñ", "https://mail.example", "buzón común", "JBSWY3DPEHPK3PXP"}};
const TeamEntryInput kBank{"Banco", {"adam", "1234", "https://bank.example", "", ""}};

class TeamEntriesTest : public ThreeMemberTeamTest {
protected:
    std::string add(const std::string& who, const TeamEntryInput& entry) {
        auto added = team_add_entry(category, category_key, entry, as(who));
        EXPECT_TRUE(added) << added.error();
        return added ? (*added)["id"].get<std::string>() : "";
    }
    std::vector<std::string> audited(const std::string& action) const {
        std::vector<std::string> out;
        for (const auto& row : rows("team_audit_log", category)) {
            if (row["action"] == action) out.push_back(row["actor_id"].get<std::string>() + " " + row["target_label"].get<std::string>());
        }
        return out;
    }
};

TEST_F(TeamEntriesTest, MembersReadWhatTheOwnerAndTheAdminWrite) {
    FeatureUseRecorder telemetry{accounts};
    auto added = team_add_entry(category, category_key, kMail, as("olga"));
    ASSERT_TRUE(added) << added.error();
    const std::string mail_id = (*added)["id"];
    EXPECT_FALSE(mail_id.empty());
    EXPECT_EQ((*added)["team_category_id"], category);
    EXPECT_EQ((*added)["created_by"], accounts["olga"].id);
    EXPECT_EQ((*added)["password"], kMail.secret.password);
    EXPECT_FALSE((*added)["created_at"].get<std::string>().empty());

    // The backend holds the title in clear and nothing else readable.
    const auto stored = rows("team_entries", category)[0];
    EXPECT_EQ(stored["title"], "Correo");
    EXPECT_EQ(stored["data_enc"].get<std::string>().find("olga"), std::string::npos);

    add("adam", kBank);
    TeamEntryInput renamed = kMail;
    renamed.title = "Correo común";
    renamed.secret.totp_secret = "";
    ASSERT_TRUE(team_update_entry(mail_id, category, category_key, renamed, as("adam")));
    EXPECT_NE(rows("team_entries", category)[0]["data_enc"], stored["data_enc"]);

    auto listed = team_list_entries(category, category_key, as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 2u);
    EXPECT_EQ((*listed)[0]["id"], mail_id);
    EXPECT_EQ((*listed)[0]["title"], "Correo común");
    EXPECT_EQ((*listed)[0]["password"], kMail.secret.password);
    EXPECT_EQ((*listed)[0]["totp_secret"], "");
    EXPECT_EQ((*listed)[0]["created_by"], accounts["olga"].id);
    EXPECT_EQ((*listed)[1]["username"], "adam");
    EXPECT_EQ((*listed)[1]["created_by"], accounts["adam"].id);

    const auto& olga = accounts["olga"].id;
    const auto& adam = accounts["adam"].id;
    EXPECT_EQ(audited("entry_created"), (std::vector<std::string>{olga + " Correo", adam + " Banco"}));
    EXPECT_EQ(audited("entry_updated"), (std::vector<std::string>{adam + " Correo común"}));
    EXPECT_EQ(telemetry.names(), (std::vector<std::string>{"team_add_entry", "team_add_entry", "team_update_entry"}));
}

TEST_F(TeamEntriesTest, RefusedOrEmptyChangesFailWithNoTrace) {
    const auto mail_id = add("olga", kMail);
    const auto entries_before = rows("team_entries", category);
    const auto audit_before = rows("team_audit_log", category);
    const auto own_id_requests = standins->requests_to("GET", "/auth/v1/user").size();
    FeatureUseRecorder telemetry{accounts};

    struct Attempt {
        const char* who;
        const char* what;
        std::function<std::expected<void, std::string>(SharedVault&)> change;
    };
    const std::string nobody = "00000000-0000-4000-8000-000000000000";
    auto as_void = [](auto result) -> std::expected<void, std::string> {
        if (!result) return std::unexpected(result.error());
        return {};
    };
    const std::vector<Attempt> attempts = {
        {"mia", "add", [&](SharedVault& s) { return as_void(team_add_entry(category, category_key, kBank, s)); }},
        {"mia", "update", [&](SharedVault& s) { return team_update_entry(mail_id, category, category_key, kBank, s); }},
        {"mia", "delete", [&](SharedVault& s) { return team_delete_entry(mail_id, category, "Correo", s); }},
        {"adam", "update unknown id",
         [&](SharedVault& s) { return team_update_entry(nobody, category, category_key, kBank, s); }},
        {"olga", "delete unknown id", [&](SharedVault& s) { return team_delete_entry(nobody, category, "x", s); }},
        // A filter smuggled into an id stays part of the value.
        {"olga", "smuggled filter",
         [&](SharedVault& s) { return team_delete_entry(nobody + "&id=neq." + nobody, category, "x", s); }},
    };
    for (const auto& attempt : attempts) {
        auto outcome = attempt.change(as(attempt.who));
        ASSERT_FALSE(outcome) << attempt.who << ": " << attempt.what;
        EXPECT_FALSE(outcome.error().empty()) << attempt.what;
    }
    auto refused_add = team_add_entry(category, category_key, kBank, as("mia"));
    EXPECT_TRUE(refused_add.error().starts_with("Error en añadir entrada team: ")) << refused_add.error();

    // A key of the wrong length fails before the own id is asked for, so nothing is sent.
    const auto short_key = base64_encode(std::string(16, 'k'));
    EXPECT_EQ(team_add_entry(category, short_key, kBank, as("olga")).error(),
              "Error de cifrado: enc_key inválida: longitud incorrecta");
    EXPECT_EQ(team_update_entry(mail_id, category, short_key, kBank, as("olga")).error(),
              "Error de cifrado: enc_key inválida: longitud incorrecta");

    EXPECT_EQ(rows("team_entries", category), entries_before);
    EXPECT_EQ(rows("team_audit_log", category), audit_before);
    EXPECT_EQ(standins->requests_to("GET", "/auth/v1/user").size(), own_id_requests + 2) << "only the two adds by mia";
    EXPECT_TRUE(telemetry.names().empty());
}

TEST_F(TeamEntriesTest, AChangeReachesOnlyTheEntryOfTheGivenCategory) {
    const auto mail_id = add("olga", kMail);
    auto other = team_create_category("Otro", as("olga"));
    ASSERT_TRUE(other) << other.error();
    const std::string other_id = (*other)["id"], other_key = (*other)["enc_key"];
    const auto stored = rows("team_entries", category);
    FeatureUseRecorder telemetry{accounts};

    // The page names another category (and holds its key): the entry of this one stays as it is,
    // so its members can still read it.
    EXPECT_FALSE(team_update_entry(mail_id, other_id, other_key, kBank, as("olga")));
    EXPECT_FALSE(team_delete_entry(mail_id, other_id, "Correo", as("olga")));
    EXPECT_EQ(rows("team_entries", category), stored);
    auto listed = team_list_entries(category, category_key, as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ((*listed)[0]["title"], "Correo");
    EXPECT_TRUE(telemetry.names().empty());

    // In its own category the delete goes through, and the trail names the deleted row, not the
    // page's words.
    ASSERT_TRUE(team_delete_entry(mail_id, category, "otro título", as("adam")));
    EXPECT_TRUE(rows("team_entries", category).empty());
    EXPECT_EQ(audited("entry_deleted"), (std::vector<std::string>{accounts["adam"].id + " Correo"}));
    EXPECT_EQ(telemetry.names(), (std::vector<std::string>{"team_delete_entry"}));
}

TEST_F(TeamEntriesTest, AThousandAndOneEntriesListAsAThousandAndOne) {
    // More entries than the backend answers to one request, as a large import brings.
    const std::string data_enc = *encrypt_field(write_entry_plaintext(kBank.secret), *team_secret_key(category_key));
    for (int n = 0; n < 1001; ++n) {
        auto inserted = standins->insert_row("team_entries", {{"team_category_id", category}, {"created_by", accounts["olga"].id},
                                                              {"title", "e" + std::to_string(n)}, {"data_enc", data_enc}});
        ASSERT_TRUE(inserted) << inserted.error();
    }
    auto listed = team_list_entries(category, category_key, as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1001u);
    std::set<std::string> ids;
    for (const auto& entry : *listed) ids.insert(entry["id"].get<std::string>());
    EXPECT_EQ(ids.size(), 1001u);
    EXPECT_EQ((*listed)[1000]["username"], "adam");
}

TEST_F(TeamEntriesTest, OneUnreadableRowFailsTheWholeList) {
    add("olga", kMail);
    auto other_key = team_secret_key(make_team_key_text());
    ASSERT_TRUE(other_key);
    auto sealed = [&](const SecretKey& key, const std::string& plain) { return *encrypt_field(plain, key); };
    auto key = *team_secret_key(category_key);

    struct Case {
        std::string data_enc;
        std::string answer_starts;
    };
    const std::vector<Case> cases = {
        {sealed(*other_key, write_entry_plaintext({})), std::string("Error de cifrado: ") + std::string(kDecryptFailed)},
        {"", "Error del servidor: "},
        {sealed(key, R"({"username":"","password":"","url":"","notes":""})"), "Error del servidor: missing field `totp_secret`"},
    };
    for (const auto& c : cases) {
        auto inserted = standins->insert_row("team_entries", {{"team_category_id", category},
                                                              {"created_by", accounts["olga"].id},
                                                              {"title", "raro"},
                                                              {"data_enc", c.data_enc}});
        ASSERT_TRUE(inserted) << inserted.error();
        auto listed = team_list_entries(category, category_key, as("mia"));
        ASSERT_FALSE(listed) << c.data_enc;
        EXPECT_TRUE(listed.error().starts_with(c.answer_starts)) << listed.error();
        auto removed = team_delete_entry((*inserted)["id"], category, "raro", as("olga"));
        ASSERT_TRUE(removed) << removed.error();
    }
    auto listed = team_list_entries(category, category_key, as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_EQ(listed->size(), 1u);
}

TEST_F(TeamEntriesTest, AnAcceptedInsertWithoutItsRowFails) {
    FeatureUseRecorder telemetry{accounts};
    const auto audit_before = rows("team_audit_log", category);
    struct Case {
        int status;
        const char* body;
        std::string answer_starts;
    };
    const std::vector<Case> cases = {
        {201, "[]", "Error del servidor: Sin respuesta"},
        {201, "{}", "Error del servidor: "},
        {201, "no es json", "Error del servidor: "},
    };
    for (const auto& c : cases) {
        standins::FaultSpec reply;
        reply.method = "POST";
        reply.path = "/rest/v1/team_entries";
        reply.status = c.status;
        reply.body = c.body;
        reply.times = 1;
        standins->add_fault(reply);
        auto added = team_add_entry(category, category_key, kMail, as("olga"));
        ASSERT_FALSE(added) << c.body;
        EXPECT_TRUE(added.error().starts_with(c.answer_starts)) << added.error();
    }
    EXPECT_EQ(rows("team_audit_log", category), audit_before);
    EXPECT_TRUE(telemetry.names().empty());

}

TEST_F(TeamEntriesTest, OutsidersListNothingAndWithoutASessionNothingIsSent) {
    add("olga", kMail);
    auto& outsider = sign_up("otto");
    auto listed = team_list_entries(category, category_key, *outsider.state);
    ASSERT_TRUE(listed) << listed.error();
    EXPECT_TRUE(listed->empty());

    TempDir data;
    auto conn = open_database((data.path() / "vault.db").string());
    ASSERT_TRUE(conn);
    SharedVault signed_out(Vault(std::move(*conn)));
    standins->clear_requests();
    const std::string no_session = "No hay sesión cloud activa";
    EXPECT_EQ(team_list_entries(category, category_key, signed_out).error(), no_session);
    EXPECT_EQ(team_add_entry(category, category_key, kBank, signed_out).error(), no_session);
    EXPECT_EQ(team_update_entry("x", category, category_key, kBank, signed_out).error(), no_session);
    EXPECT_EQ(team_delete_entry("x", category, "t", signed_out).error(), no_session);
    EXPECT_TRUE(standins->requests().empty());
}

}  // namespace
}  // namespace tolvarium::testing
