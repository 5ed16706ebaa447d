#include "commands/entry_commands.hpp"

#include <gtest/gtest.h>

#include <functional>

#include "command_test_support.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using testing::TelemetryRecorder;

class EntryCommandsTest : public testing::SharedVaultTest {
protected:
    EntryCommandsTest() { vault.install_key(testing::test_key()); }

    std::int64_t add(const EntryInput& input) {
        auto id = vault.add_entry(input);
        EXPECT_TRUE(id) << id.error().text();
        return id.value_or(-1);
    }
    EntryInput login(std::string title, std::string password, std::string url = "") {
        return entry_input(std::move(title), "user", std::move(password), std::move(url), "", "General");
    }
    std::optional<Entry> find(std::int64_t id) {
        const auto entries = statements::select_all_entries(vault.connection()).value();
        for (const auto& e : entries) {
            if (e.id == id) return e;
        }
        return std::nullopt;
    }

    TelemetryRecorder telemetry{*state};
};

TEST_F(EntryCommandsTest, EveryCommandOnALockedVaultAnswersLockedTouchesNothingAndReportsNothing) {
    const auto id = add(login("a", "pw"));
    ASSERT_TRUE(statements::soft_delete_entry(vault.connection(), add(login("trashed", "pw"))));
    const auto before = statements::select_all_entries(vault.connection()).value();
    vault.clear_key();
    telemetry.clear();

    const std::string locked = "El vault está bloqueado";
    const EntryInput input = login("new", "pw");
    using Call = std::function<std::optional<std::string>()>;
    auto error_of = [](const auto& result) -> std::optional<std::string> {
        if (result) return std::nullopt;
        return result.error();
    };
    const std::pair<const char*, Call> calls[] = {
        {"get_entries", [&] { return error_of(commands::get_entries(std::nullopt, std::nullopt, *state)); }},
        {"add_entry", [&] { return error_of(commands::add_entry(input, *state)); }},
        {"update_entry", [&] { return error_of(commands::update_entry(id, input, *state)); }},
        {"delete_entry", [&] { return error_of(commands::delete_entry(id, *state)); }},
        {"get_password", [&] { return error_of(commands::get_password(id, *state)); }},
        {"get_totp_code", [&] { return error_of(commands::get_totp_code(id, *state)); }},
        {"mark_entry_used", [&] { return error_of(commands::mark_entry_used(id, *state)); }},
        {"toggle_favorite", [&] { return error_of(commands::toggle_favorite(id, *state)); }},
        {"move_entry_category", [&] { return error_of(commands::move_entry_category(id, "Otra", *state)); }},
        {"get_recent_entries", [&] { return error_of(commands::get_recent_entries(std::nullopt, *state)); }},
        {"find_entries_by_url", [&] { return error_of(commands::find_entries_by_url("https://x", *state)); }},
        {"find_duplicates_by_url", [&] { return error_of(commands::find_duplicates_by_url(*state)); }},
        {"get_trash", [&] { return error_of(commands::get_trash(*state)); }},
        {"restore_entry", [&] { return error_of(commands::restore_entry(id, *state)); }},
        {"purge_entry", [&] { return error_of(commands::purge_entry(id, *state)); }},
        {"empty_trash", [&] { return error_of(commands::empty_trash(*state)); }},
        {"get_categories", [&] { return error_of(commands::get_categories(*state)); }},
        {"rename_category", [&] { return error_of(commands::rename_category("General", "X", *state)); }},
        {"delete_category", [&] { return error_of(commands::delete_category("General", *state)); }},
        {"get_all_tags", [&] { return error_of(commands::get_all_tags(*state)); }},
        {"get_password_history", [&] { return error_of(commands::get_password_history(id, *state)); }},
        {"get_history_password", [&] { return error_of(commands::get_history_password(1, id, *state)); }},
        {"vault_health", [&] { return error_of(commands::vault_health(std::nullopt, *state)); }},
    };
    for (const auto& [name, call] : calls) EXPECT_EQ(call(), locked) << name;

    EXPECT_EQ(commands::find_entries_by_url("", *state), std::vector<Entry>{});
    EXPECT_EQ(statements::select_all_entries(vault.connection()).value(), before);
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(EntryCommandsTest, ChangesReportUsageWithTheirProperties) {
    auto note = entry_input("nota", "", "texto", "", "", "General");
    note.entry_type = "note";
    const auto id = commands::add_entry(login("a", "pw"), *state).value();
    ASSERT_TRUE(commands::add_entry(note, *state));
    ASSERT_EQ(commands::update_entry(id, note, *state), CommandResult<void>());
    ASSERT_EQ(commands::toggle_favorite(id, *state), CommandResult<void>());
    ASSERT_EQ(commands::move_entry_category(id, "Trabajo", *state), CommandResult<void>());
    ASSERT_EQ(commands::mark_entry_used(id, *state), CommandResult<void>());
    ASSERT_EQ(commands::delete_entry(id, *state), CommandResult<void>());
    ASSERT_EQ(commands::restore_entry(id, *state), CommandResult<void>());
    ASSERT_EQ(commands::rename_category("General", "Casa", *state), 1u);
    ASSERT_EQ(commands::delete_category("Casa", *state), 1u);
    ASSERT_EQ(commands::delete_entry(id, *state), CommandResult<void>());
    ASSERT_EQ(commands::empty_trash(*state), 1u);
    ASSERT_EQ(commands::purge_entry(12345, *state), CommandResult<void>());
    ASSERT_EQ(commands::empty_trash(*state), 0u);

    EXPECT_EQ(telemetry.summary(), (std::vector<std::string>{
                                       R"(entry_create {"entry_type":"password"})",
                                       R"(entry_create {"entry_type":"note"})",
                                       R"(entry_update {"entry_type":"note"})",
                                       R"(feature_used {"name":"toggle_favorite"})",
                                       R"(feature_used {"name":"category_move"})",
                                       R"(entry_delete {})",
                                       R"(feature_used {"name":"trash_restore"})",
                                       R"(feature_used {"count":1,"name":"category_rename"})",
                                       R"(feature_used {"count":1,"name":"category_delete"})",
                                       R"(entry_delete {})",
                                       R"(feature_used {"count":1,"name":"trash_empty"})",
                                       R"(feature_used {"name":"trash_purge"})",
                                       R"(feature_used {"count":0,"name":"trash_empty"})",
                                   }));
}

TEST_F(EntryCommandsTest, SingleEntryChangesDoTheirStatement) {
    const auto id = add(login("a", "pw"));
    ASSERT_EQ(commands::toggle_favorite(id, *state), CommandResult<void>());
    EXPECT_TRUE(find(id)->is_favorite);
    ASSERT_EQ(commands::toggle_favorite(id, *state), CommandResult<void>());
    EXPECT_FALSE(find(id)->is_favorite);
    ASSERT_EQ(commands::move_entry_category(id, "Trabajo", *state), CommandResult<void>());
    EXPECT_EQ(find(id)->category, "Trabajo");
    ASSERT_EQ(commands::mark_entry_used(id, *state), CommandResult<void>());
    EXPECT_TRUE(find(id)->last_used_at.has_value());
    ASSERT_EQ(commands::delete_entry(id, *state), CommandResult<void>());
    EXPECT_TRUE(find(id)->is_deleted);
    ASSERT_EQ(commands::restore_entry(id, *state), CommandResult<void>());
    EXPECT_FALSE(find(id)->is_deleted);
    // Purging needs no trip to the trash and takes the history along.
    ASSERT_TRUE(vault.update_entry(id, login("a", "pw2")));
    ASSERT_EQ(commands::get_password_history(id, *state).value().size(), 1u);
    ASSERT_EQ(commands::purge_entry(id, *state), CommandResult<void>());
    EXPECT_EQ(find(id), std::nullopt);
    EXPECT_TRUE(statements::select_history_passwords(vault.connection()).value().empty());
}

TEST_F(EntryCommandsTest, AbsentOptionalArgumentsTakeTheirDefaults) {
    for (int i = 0; i < 7; ++i) {
        const auto id = add(login("e" + std::to_string(i), "pw"));
        ASSERT_TRUE(statements::mark_entry_used(vault.connection(), id));
    }
    EXPECT_EQ(commands::get_recent_entries(std::nullopt, *state).value().size(), 5u);
    EXPECT_EQ(commands::get_recent_entries(0, *state).value().size(), 0u);
    EXPECT_EQ(commands::get_entries(std::nullopt, std::nullopt, *state).value().size(), 7u);
    EXPECT_EQ(commands::get_entries(std::nullopt, std::nullopt, *state), commands::get_entries(std::nullopt, "", *state));
    EXPECT_EQ(commands::get_entries(std::string(""), std::nullopt, *state).value().size(), 0u);
    EXPECT_EQ(commands::get_entries(std::nullopt, "E3", *state).value().size(), 1u);
}

TEST_F(EntryCommandsTest, HealthAuditReportsCountsOfTheReportItAnswers) {
    // Three logins share one password, two another; one password is weak.
    for (const char* title : {"a", "b", "c"}) add(login(title, "Shared-Passw0rd!-long-enough"));
    for (const char* title : {"d", "e"}) add(login(title, "Another-Passw0rd!-long-enough"));
    add(login("weak", "1234"));
    auto note = entry_input("note", "", "1234", "", "", "General");
    note.entry_type = "note";
    add(note);

    const auto report = commands::vault_health(std::nullopt, *state);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->total, 6u);
    EXPECT_EQ(report->weak_ids.size(), 1u);
    EXPECT_EQ(report->old_ids.size(), 0u);
    EXPECT_EQ(telemetry.summary().back(), R"(health_check_ran {"old":0,"reused":5,"total":6,"weak":1})");

    // A negative maximum age makes every dated login old.
    EXPECT_EQ(commands::vault_health(-1, *state).value().old_ids.size(), 6u);
}

TEST_F(EntryCommandsTest, ReadsOfUnknownRowsAnswerTheDatabaseNoRowText) {
    const auto first = add(login("a", "pw"));
    const auto second = add(login("b", "pw"));
    ASSERT_TRUE(vault.update_entry(first, login("a", "pw2")));
    const auto history = commands::get_password_history(first, *state).value();
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(commands::get_history_password(history[0].id, first, *state), "pw");

    const std::string no_row = "Error de base de datos: Query returned no rows";
    EXPECT_EQ(commands::get_history_password(history[0].id, second, *state), std::unexpected(no_row));
    EXPECT_EQ(commands::get_password(999, *state), std::unexpected(no_row));
    EXPECT_EQ(commands::get_password(first, *state), "pw2");
    EXPECT_EQ(commands::get_totp_code(first, *state).error(), "Esta entrada no tiene TOTP configurado");
}

TEST_F(EntryCommandsTest, ChangesOfUnknownIdsSucceedAndStillReport) {
    EXPECT_EQ(commands::delete_entry(999, *state), CommandResult<void>());
    EXPECT_EQ(commands::update_entry(999, login("x", "y"), *state), CommandResult<void>());
    EXPECT_EQ(telemetry.summary(),
              (std::vector<std::string>{R"(entry_delete {})", R"(entry_update {"entry_type":"password"})"}));
}

TEST_F(EntryCommandsTest, FailingStatementAnswersTheDatabaseTextAndReportsNothing) {
    const auto id = add(login("a", "pw"));
    telemetry.clear();
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only=ON"));
    EXPECT_EQ(commands::toggle_favorite(id, *state),
              std::unexpected(std::string("Error de base de datos: attempt to write a readonly database")));
    EXPECT_EQ(commands::add_entry(login("b", "pw"), *state),
              std::unexpected(std::string("Error de base de datos: attempt to write a readonly database")));
    EXPECT_TRUE(telemetry.events().empty());
}

}  // namespace
}  // namespace tolvarium
