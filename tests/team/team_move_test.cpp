// Moving an entry of the own vault into a team category: the team gets the decrypted secrets,
// the local entry goes to the trash, and whatever fails leaves one place holding the entry,
// never both and never neither.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "cloud/auth/password_sign_in.hpp"

#include "commands/team_entry_commands.hpp"
#include "commands/team_move_local_entry.hpp"
#include "team_fixture.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::testing {
namespace {

using namespace tolvarium::commands;

class TeamMoveTest : public ThreeMemberTeamTest {
protected:
    std::int64_t add_local(const std::string& who, const std::string& title, const std::string& type,
                           const std::string& password, const std::string& totp = "") {
        EntryInput input;
        input.title = title;
        input.username = who;
        input.password = password;
        input.url = "https://" + title + ".example";
        input.notes = "nota de " + title;
        input.category = "Trabajo";
        input.entry_type = type;
        input.totp_secret = totp;
        input.tags = "compartir";
        auto vault = as(who).lock();
        auto id = vault->add_entry(input);
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(0);
    }
    bool is_active(const std::string& who, std::int64_t id) {
        auto vault = as(who).lock();
        auto entries = vault->list_active_entries();
        return entries && std::any_of(entries->begin(), entries->end(), [&](const Entry& e) { return e.id == id; });
    }
    std::size_t audit_rows(const std::string& action) const {
        std::size_t n = 0;
        for (const auto& row : rows("team_audit_log", category)) n += row["action"] == action;
        return n;
    }
    std::size_t created_audit_rows() const { return audit_rows("entry_created"); }
    // Starts a move whose insert waits at the backend, runs `meanwhile` once the insert is under
    // way, and answers the move's outcome.
    CommandResult<void> move_while(std::int64_t id, const std::function<void()>& meanwhile) {
        standins::FaultSpec slow_insert;
        slow_insert.method = "POST";
        slow_insert.path = "/rest/v1/team_entries";
        slow_insert.delay = std::chrono::milliseconds(4000);
        slow_insert.times = 1;
        standins->add_fault(slow_insert);
        CommandResult<void> moved;
        std::thread move([&] { moved = team_move_local_entry(id, category, category_key, as("olga")); });
        for (int waited = 0; waited < 1000 && standins->requests_to("POST", "/rest/v1/team_entries").empty(); ++waited) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        meanwhile();
        move.join();
        return moved;
    }
};

TEST_F(TeamMoveTest, ALoginMovesWithItsPasswordAndTotpAndLandsInTheTrash) {
    const auto id = add_local("olga", "Servidor", "password", "s3cr3t!", "JBSWY3DPEHPK3PXP");
    FeatureUseRecorder telemetry{accounts};
    auto moved = team_move_local_entry(id, category, category_key, as("olga"));
    ASSERT_TRUE(moved) << moved.error();

    auto listed = team_list_entries(category, category_key, as("mia"));
    ASSERT_TRUE(listed) << listed.error();
    ASSERT_EQ(listed->size(), 1u);
    const auto& entry = (*listed)[0];
    EXPECT_EQ(entry["title"], "Servidor");
    EXPECT_EQ(entry["username"], "olga");
    EXPECT_EQ(entry["password"], "s3cr3t!");
    EXPECT_EQ(entry["url"], "https://Servidor.example");
    EXPECT_EQ(entry["notes"], "nota de Servidor");
    EXPECT_EQ(entry["totp_secret"], "JBSWY3DPEHPK3PXP");
    EXPECT_EQ(rows("team_entries", category)[0]["data_enc"].get<std::string>().find("compartir"), std::string::npos);

    auto vault = as("olga").lock();
    auto trash = vault->list_trash();
    ASSERT_TRUE(trash);
    ASSERT_EQ(trash->size(), 1u);
    EXPECT_EQ((*trash)[0].id, id);
    EXPECT_FALSE((*trash)[0].synced_at.has_value());
    EXPECT_EQ(created_audit_rows(), 1u);
    EXPECT_EQ(telemetry.names(), (std::vector<std::string>{"team_move_local_entry"}));
}

TEST_F(TeamMoveTest, CardsAndIdentitiesStayLocalWhileANoteMoves) {
    const auto card = add_local("olga", "Visa", "card", R"({"number":"4111111111111111","cvv":"123"})");
    const auto identity = add_local("olga", "DNI", "identity", R"({"document":"12345678Z"})");
    standins->clear_requests();
    for (auto id : {card, identity}) {
        auto moved = team_move_local_entry(id, category, category_key, as("olga"));
        ASSERT_FALSE(moved);
        EXPECT_TRUE(moved.error().starts_with("Las tarjetas y las identidades no se pueden mover")) << moved.error();
        EXPECT_TRUE(is_active("olga", id));
    }
    EXPECT_TRUE(standins->requests().empty());
    EXPECT_TRUE(rows("team_entries", category).empty());

    const auto note = add_local("olga", "Alarma", "note", "código 4321");
    ASSERT_TRUE(team_move_local_entry(note, category, category_key, as("olga")));
    auto listed = team_list_entries(category, category_key, as("adam"));
    ASSERT_TRUE(listed && listed->size() == 1u);
    EXPECT_EQ((*listed)[0]["password"], "código 4321");
}

TEST_F(TeamMoveTest, FailuresBeforeTheInsertLeaveTheLocalEntryActive) {
    const auto mine = add_local("mia", "Wifi", "password", "clave");
    const auto olgas = add_local("olga", "Router", "password", "admin");
    const auto trashed = add_local("olga", "Viejo", "password", "x");
    {
        auto vault = as("olga").lock();
        ASSERT_TRUE(vault->delete_entry(trashed));
    }
    struct Case {
        const char* who;
        std::int64_t id;
        std::string key;
        std::string answer_starts;
    };
    const std::vector<Case> cases = {
        {"mia", mine, category_key, "Error en añadir entrada team: "},  // a member adds nothing
        {"olga", olgas, category_key.substr(0, 43), "Error de cifrado: "},
        {"olga", trashed, category_key, "Entrada no encontrada"},
        {"olga", 987654, category_key, "Entrada no encontrada"},
    };
    for (const auto& c : cases) {
        auto moved = team_move_local_entry(c.id, category, c.key, as(c.who));
        ASSERT_FALSE(moved) << c.who << " " << c.id;
        EXPECT_TRUE(moved.error().starts_with(c.answer_starts)) << moved.error();
    }
    EXPECT_TRUE(is_active("mia", mine));
    EXPECT_TRUE(is_active("olga", olgas));

    as("olga").lock()->clear_key();
    EXPECT_EQ(team_move_local_entry(olgas, category, category_key, as("olga")).error(), "El vault está bloqueado");
    EXPECT_TRUE(rows("team_entries", category).empty());
    EXPECT_EQ(created_audit_rows(), 0u);
}

TEST_F(TeamMoveTest, ALocalFailureAfterTheInsertTakesTheTeamRowBack) {
    const auto id = add_local("olga", "Router", "password", "admin");
    // The trash move is the one local write after the insert; make it fail.
    const char* refuse_changes =
        "CREATE TRIGGER keep_entries BEFORE UPDATE ON entries BEGIN SELECT RAISE(ABORT, 'disco lleno'); END";
    ASSERT_TRUE(as("olga").lock()->connection().execute_batch(refuse_changes));
    FeatureUseRecorder telemetry{accounts};
    auto moved = team_move_local_entry(id, category, category_key, as("olga"));
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "Error de base de datos: disco lleno");
    EXPECT_TRUE(rows("team_entries", category).empty());
    // The trail tells both steps: the insert and its taking back.
    EXPECT_EQ(created_audit_rows(), 1u);
    EXPECT_EQ(audit_rows("entry_deleted"), 1u);
    EXPECT_TRUE(telemetry.names().empty());
    EXPECT_TRUE(is_active("olga", id));

    ASSERT_TRUE(as("olga").lock()->connection().execute_batch("DROP TRIGGER keep_entries"));
    ASSERT_TRUE(team_move_local_entry(id, category, category_key, as("olga")));
    EXPECT_EQ(rows("team_entries", category).size(), 1u);
    EXPECT_EQ(created_audit_rows(), 2u);
}

TEST_F(TeamMoveTest, LockingTheVaultDuringTheInsertTakesTheTeamRowBack) {
    const auto id = add_local("olga", "Router", "password", "admin");
    auto moved = move_while(id, [&] { as("olga").lock()->clear_key(); });
    ASSERT_FALSE(moved);
    EXPECT_EQ(moved.error(), "El vault está bloqueado");
    EXPECT_TRUE(rows("team_entries", category).empty());
    EXPECT_EQ(audit_rows("entry_deleted"), 1u);
    auto vault = as("olga").lock();
    auto still = vault->connection().prepare("SELECT is_deleted FROM entries WHERE id = ?1");
    ASSERT_TRUE(still);
    ASSERT_TRUE(still->bind(1, id));
    ASSERT_TRUE(still->step().value_or(false));
    EXPECT_EQ(still->column_int64(0), 0);
}

TEST_F(TeamMoveTest, AnotherVaultOpenedDuringTheInsertKeepsItsEntries) {
    // Olga's entry and one of Mia's vault have the same local id.
    const auto olgas = add_local("olga", "Router", "password", "admin");
    const auto mias = add_local("mia", "Wifi", "password", "clave");
    ASSERT_EQ(olgas, mias);
    std::string mias_file;
    {
        ScopedEnv xdg("XDG_DATA_HOME", accounts["mia"].data->path().string());
        mias_file = resolve_db_path().value();
    }
    // While the insert is under way, the device opens Mia's vault and she signs in to it.
    auto moved = move_while(olgas, [&] {
        ASSERT_TRUE(as("olga").lock()->reopen(mias_file));
        auto signed_in = sign_in_by_password(as("olga"), accounts["mia"].email, kTeamMasterPassword);
        ASSERT_TRUE(signed_in) << signed_in.error();
    });
    ASSERT_FALSE(moved);
    EXPECT_TRUE(moved.error().starts_with("El vault cambió")) << moved.error();
    EXPECT_TRUE(is_active("mia", mias));
    {
        auto vault = as("olga").lock();
        auto trash = vault->list_trash();
        ASSERT_TRUE(trash);
        EXPECT_TRUE(trash->empty());
    }
    // The entry stays in Olga's own vault, and the team does not keep a copy of it.
    EXPECT_TRUE(rows("team_entries", category).empty());
}

}  // namespace
}  // namespace tolvarium::testing
