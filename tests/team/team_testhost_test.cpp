// Three people on three devices (three testhosts, the real dispatcher) share one category on the
// stand-ins: the owner builds it and invites by e-mail, the admin edits entries and members
// below the owner, the member reads and leaves but can change nothing, and the audit log tells
// exactly who did what. A local login moves into the team with its TOTP secret; a card does not.

#include <gtest/gtest.h>

#include "cloud/auth/account_secret.hpp"
#include "cloud/client/backend_client.hpp"
#include "helpers/testhost_process.hpp"
#include "team_fixture.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

// One number read from a device's vault file (the testhost keeps it open; WAL lets us read).
std::int64_t count_rows(const std::string& path, const std::string& sql) {
    auto conn = Connection::open(path);
    if (!conn) return -1;
    auto statement = conn->prepare(sql);
    if (!statement || !statement->step().value_or(false)) return -1;
    return statement->column_int64(0).value_or(-1);
}

json entry_input(const std::string& title, const std::string& password, const std::string& totp = "") {
    return {{"title", title}, {"username", "equipo"}, {"password", password},
            {"url", "https://" + title + ".example"}, {"notes", ""}, {"totp_secret", totp}};
}

class TeamThroughTestHosts : public TeamTest {
protected:
    struct Device {
        TeamAccount account;
        std::unique_ptr<TestHostProcess> host;
    };

    void SetUp() override {
        TeamTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char* name : {"olga", "adam", "mia"}) {
            auto& device = devices[name];
            device.account = create_account(name);
            device.host = std::make_unique<TestHostProcess>(device.account.data->path().string());
            ASSERT_TRUE(device.host->ready()) << device.host->ready_line();
            auto signed_in = call(name, "cloud_login", {{"email", device.account.email}, {"password", kTeamMasterPassword}});
            ASSERT_TRUE(signed_in["ok"].get<bool>()) << signed_in;
        }
    }

    json call(const std::string& who, const std::string& command, json args = json::object()) {
        return devices[who].host->call(command, std::move(args));
    }
    // The command's value; a failed expectation (and null) when it failed.
    json value_of(const std::string& who, const std::string& command, json args = json::object()) {
        auto answer = call(who, command, std::move(args));
        EXPECT_TRUE(answer["ok"].get<bool>()) << who << " " << command << ": " << answer;
        return answer.value("value", json());
    }
    const std::string& id_of(const std::string& who) { return devices[who].account.id; }

    // What the invitation page does: sign in as the invitee and accept the mailed token.
    void accept_mailed_invitation(const std::string& who) {
        const auto& email = devices[who].account.email;
        auto token = mailed_invitation_token(email);
        ASSERT_FALSE(token.empty()) << "no invitation mailed to " << email;
        auto client = BackendClient::create();
        auto grant = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                                 json{{"email", email}, {"password", derive_cloud_auth_secret(kTeamMasterPassword, email)}});
        ASSERT_TRUE(grant && grant->is_success());
        auto access = json::parse(grant->body)["access_token"].get<std::string>();
        auto accepted = client.send(HttpMethod::Post, client.rest_url("/rpc/accept_team_invitation"), access,
                                    json{{"p_token", token}});
        ASSERT_TRUE(accepted && accepted->is_success()) << (accepted ? accepted->body : accepted.error().text());
    }

    void invite(const std::string& who, const std::string& invitee) {
        auto invited = value_of(who, "team_invite",
                                {{"categoryId", category}, {"categoryName", "Equipo"}, {"email", devices[invitee].account.email}});
        EXPECT_EQ(invited["email_sent"], true) << invited;
        EXPECT_EQ(invited["token"], mailed_invitation_token(devices[invitee].account.email));
        accept_mailed_invitation(invitee);
    }

    json team_tables() const {
        json out;
        for (const char* table : {"team_categories", "team_entries", "team_members", "team_invitations", "team_audit_log"}) {
            out[table] = rows(table, category);
        }
        return out;
    }

    std::string account_file(const std::string& who) {
        return (devices[who].account.data->path() / "com.tolvarium.desktop" / ("vault-" + id_of(who) + ".db")).string();
    }

    std::map<std::string, Device> devices;
    std::string category;
    std::string key;
};

TEST_F(TeamThroughTestHosts, OwnerAdminAndMemberEachDoWhatTheirRoleAllows) {
    auto created = value_of("olga", "team_create_category", {{"name", "Equipo"}});
    category = created["id"];
    key = created["enc_key"];
    const std::string mail_id =
        value_of("olga", "team_add_entry", {{"categoryId", category}, {"encKey", key}, {"entry", entry_input("Correo", "uno")}})["id"];
    const std::string bank_id =
        value_of("olga", "team_add_entry", {{"categoryId", category}, {"encKey", key}, {"entry", entry_input("Banco", "dos")}})["id"];
    invite("olga", "adam");
    invite("olga", "mia");
    value_of("olga", "team_set_member_role",
             {{"categoryId", category}, {"memberId", id_of("adam")}, {"role", "admin"}, {"memberLabel", "adam"}});

    // The member reads the category with its key, and the entries decrypted.
    auto categories = value_of("mia", "team_list_categories");
    ASSERT_EQ(categories.size(), 1u);
    EXPECT_EQ(categories[0]["enc_key"], key);
    auto listed = value_of("mia", "team_list_entries", {{"categoryId", category}, {"encKey", key}});
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["title"], "Correo");
    EXPECT_EQ(listed[0]["password"], "uno");
    EXPECT_EQ(listed[1]["password"], "dos");

    // The admin edits entries.
    value_of("adam", "team_update_entry",
             {{"entryId", mail_id}, {"categoryId", category}, {"encKey", key}, {"entry", entry_input("Correo", "tres")}});
    value_of("adam", "team_delete_entry", {{"entryId", bank_id}, {"categoryId", category}, {"title", "Banco"}});

    // Everything the member or the admin may not do fails, and the backend stays as it was.
    const auto before = team_tables();
    struct Attempt {
        const char* who;
        const char* command;
        json args;
        const char* answer_starts;
    };
    const char* no_entry_changed = "No se pudo actualizar la entrada: no existe o no tienes permiso";
    const char* no_entry_deleted = "No se pudo eliminar la entrada: no existe o no tienes permiso";
    const char* not_renamed = "No se pudo renombrar la categoría: no existe o no tienes permiso";
    const char* not_removed = "No se pudo eliminar al miembro: no existe o no tienes permiso";
    const char* owner_only = "Error del servidor: Solo el propietario puede cambiar roles";
    const std::vector<Attempt> refused = {
        {"mia", "team_add_entry", {{"categoryId", category}, {"encKey", key}, {"entry", entry_input("Mío", "x")}},
         "Error en añadir entrada team: "},
        {"mia", "team_update_entry",
         {{"entryId", mail_id}, {"categoryId", category}, {"encKey", key}, {"entry", entry_input("Mío", "x")}},
         no_entry_changed},
        {"mia", "team_delete_entry", {{"entryId", mail_id}, {"categoryId", category}, {"title", "Correo"}}, no_entry_deleted},
        {"mia", "team_rename_category", {{"categoryId", category}, {"newName", "Mío"}}, not_renamed},
        {"mia", "team_delete_category", {{"categoryId", category}}, "No se pudo eliminar la categoría: "},
        {"mia", "team_remove_member", {{"categoryId", category}, {"memberId", id_of("adam")}, {"memberLabel", "adam"}},
         not_removed},
        {"mia", "team_set_member_role",
         {{"categoryId", category}, {"memberId", id_of("mia")}, {"role", "admin"}, {"memberLabel", "mia"}}, owner_only},
        {"mia", "team_invite", {{"categoryId", category}, {"categoryName", "Equipo"}, {"email", "nora@example.com"}},
         "Error en invitar miembro: "},
        {"adam", "team_rename_category", {{"categoryId", category}, {"newName", "Nuestro"}}, not_renamed},
        {"adam", "team_remove_member", {{"categoryId", category}, {"memberId", id_of("olga")}, {"memberLabel", "olga"}},
         not_removed},
        {"adam", "team_set_member_role",
         {{"categoryId", category}, {"memberId", id_of("mia")}, {"role", "admin"}, {"memberLabel", "mia"}}, owner_only},
        // Arguments the dispatcher refuses before anything is sent.
        {"olga", "team_add_entry",
         {{"categoryId", category}, {"encKey", key}, {"entry", {{"title", "t"}, {"username", ""}, {"password", ""}, {"url", ""}, {"notes", ""}}}},
         "invalid args `entry` for command `team_add_entry`: missing field `totp_secret`"},
        {"olga", "team_move_local_entry", {{"entryId", "1"}, {"categoryId", category}, {"encKey", key}},
         "invalid args `entryId` for command `team_move_local_entry`: "},
    };
    for (const auto& attempt : refused) {
        auto answer = call(attempt.who, attempt.command, attempt.args);
        EXPECT_EQ(answer["ok"], false) << attempt.who << " " << attempt.command << ": " << answer;
        EXPECT_TRUE(answer.value("error", "").starts_with(attempt.answer_starts)) << attempt.who << " " << answer;
    }
    EXPECT_EQ(team_tables(), before);

    // The member leaves, which frees her address (her accepted invitation goes with her
    // membership); the admin takes her back in and then removes her.
    value_of("mia", "team_leave", {{"categoryId", category}});
    EXPECT_EQ(value_of("mia", "team_list_entries", {{"categoryId", category}, {"encKey", key}}), json::array());
    for (const auto& invitation : value_of("adam", "team_list_invitations", {{"categoryId", category}})) {
        EXPECT_NE(invitation["invitee_email"], "mia@example.com");
    }
    invite("adam", "mia");
    value_of("adam", "team_remove_member", {{"categoryId", category}, {"memberId", id_of("mia")}, {"memberLabel", "mia"}});
    EXPECT_EQ(rows("team_members", category).size(), 2u);

    auto audit = value_of("olga", "team_list_audit_log", {{"categoryId", category}});
    std::vector<std::string> seen;  // oldest first: "action actor target"
    for (auto it = audit.rbegin(); it != audit.rend(); ++it) {
        seen.push_back((*it)["action"].get<std::string>() + " " + (*it)["actor_id"].get<std::string>() + " " +
                       ((*it)["target_label"].is_string() ? (*it)["target_label"].get<std::string>() : "-"));
    }
    const auto &olga = id_of("olga"), &adam = id_of("adam"), &mia = id_of("mia");
    const std::vector<std::string> expected = {
        "category_created " + olga + " Equipo",
        "entry_created " + olga + " Correo",
        "entry_created " + olga + " Banco",
        "member_invited " + olga + " adam@example.com",
        "invite_accepted " + adam + " adam@example.com",
        "member_invited " + olga + " mia@example.com",
        "invite_accepted " + mia + " mia@example.com",
        "member_role_changed " + olga + " adam@example.com",
        "entry_updated " + adam + " Correo",
        "entry_deleted " + adam + " Banco",
        "member_left " + mia + " -",
        "member_invited " + adam + " mia@example.com",
        "invite_accepted " + mia + " mia@example.com",
        "member_removed " + adam + " mia@example.com",
    };
    EXPECT_EQ(seen, expected);
}

TEST_F(TeamThroughTestHosts, ALoginMovesWithItsTotpAndACardStaysHome) {
    auto created = value_of("olga", "team_create_category", {{"name", "Equipo"}});
    category = created["id"];
    key = created["enc_key"];
    invite("olga", "mia");

    auto local = [&](const std::string& title, const std::string& type, const std::string& password,
                     const std::string& totp) {
        return value_of("olga", "add_entry",
                        {{"entry", {{"title", title}, {"username", "olga"}, {"password", password}, {"url", ""},
                                    {"notes", ""}, {"category", "General"}, {"entry_type", type}, {"totp_secret", totp}}}})
            .get<std::int64_t>();
    };
    const auto login = local("Servidor", "password", "s3cr3t", "JBSWY3DPEHPK3PXP");
    const auto card = local("Visa", "card", R"({"number":"4111111111111111","cvv":"123"})", "");

    value_of("olga", "team_move_local_entry", {{"entryId", login}, {"categoryId", category}, {"encKey", key}});
    auto listed = value_of("mia", "team_list_entries", {{"categoryId", category}, {"encKey", key}});
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0]["title"], "Servidor");
    EXPECT_EQ(listed[0]["password"], "s3cr3t");
    EXPECT_EQ(listed[0]["totp_secret"], "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(count_rows(account_file("olga"),
                         "SELECT count(*) FROM entries WHERE id = " + std::to_string(login) +
                             " AND is_deleted = 1 AND synced_at IS NULL"),
              1);

    const auto before = team_tables();
    standins->clear_requests();
    auto refused = call("olga", "team_move_local_entry", {{"entryId", card}, {"categoryId", category}, {"encKey", key}});
    EXPECT_EQ(refused["ok"], false) << refused;
    EXPECT_TRUE(refused.value("error", "").starts_with("Las tarjetas y las identidades")) << refused;
    EXPECT_TRUE(standins->requests_to("POST", "/rest/v1/team_entries").empty());
    EXPECT_EQ(team_tables(), before);
    EXPECT_EQ(count_rows(account_file("olga"),
                         "SELECT count(*) FROM entries WHERE id = " + std::to_string(card) + " AND is_deleted = 0"),
              1);
}

}  // namespace
}  // namespace tolvarium::testing
