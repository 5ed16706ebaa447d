/*
 * Pins down the content of the command table so that a row cannot change unnoticed. The tests walk
 * the whole table or look rows up by name, and compare counts, exact name matching, optional
 * arguments with their defaults, chosen argument types and the handles a body takes. The list of
 * optional arguments is checked in both directions, while the list of types is only a selection.
 * Adding a command, or making an argument optional, therefore means updating the figures or lists
 * here.
 */
#include "app/dispatch/command_table.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tolvarium {
namespace {

// 62 and 57 add up to 119, so the two counts also show that no row has a kind other than Sync or
// Task.
TEST(CommandTable, Holds119UniqueCommandsOfTheTwoKinds) {
    auto table = command_table();
    ASSERT_EQ(table.size(), 119u);
    std::set<std::string_view> names;
    int synchronous = 0, tasks = 0;
    for (const CommandSpec& command_spec : table) {
        // insert reports false in second when the name was already there, which makes a duplicate
        // fail under its own name.
        EXPECT_TRUE(names.insert(command_spec.name).second) << command_spec.name;
        synchronous += command_spec.kind == CommandKind::Sync;
        tasks += command_spec.kind == CommandKind::Task;
        // Compares addresses, not contents: the lookup has to return the very row stored in the
        // table, not a copy or another row of the same name.
        EXPECT_EQ(find_command(command_spec.name), &command_spec);
    }
    EXPECT_EQ(synchronous, 62);
    EXPECT_EQ(tasks, 57);
}

TEST(CommandTable, SelectsOnlyTheExactName) {
    // Near misses of real names: other case, a space on either side, one letter short, one letter
    // more. The last one starts with the real name team_list_audit_log and runs to 30 bytes, one
    // more than the longest name.
    for (const char* name : {"", "Get_entries", "get_entries ", " get_entries", "get_entrie", "vault_lockx",
                             "GET_PASSWORD", "plugin:app|version", "team_list_audit_log_and_more_x"}) {
        EXPECT_EQ(find_command(name), nullptr) << '"' << name << '"';
    }
    EXPECT_NE(find_command("get_entries"), nullptr);
    EXPECT_NE(find_command("vault_get_stored_session_info"), nullptr);  // the longest name, 29 bytes
}

// The rows whose shape the rest of the program relies on most: the optional arguments and
// their defaults, the non-text types, and the extra handles some bodies take.
TEST(CommandTable, OptionalArgumentsAndTheirDefaultsAreExactlyTheListedOnes) {
    // One expected row of the comparison. number is itself optional, so a numeric default of 0
    // would stay distinct from having no numeric default.
    struct Optional {
        std::string_view command, key;
        ArgType type;
        DefaultBy by;
        std::optional<std::int64_t> number;
        std::string_view text;
    };
    // The by column says who fills the gap: Decoder before the body sees the argument, Body inside
    // the body, None when absence is passed on as such. An argument missing from this list has to
    // be required.
    const Optional expected[] = {
        {"get_access_log", "limit", ArgType::I64, DefaultBy::Body, 200, ""},
        {"get_entries", "category", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"get_entries", "search", ArgType::Text, DefaultBy::Body, std::nullopt, ""},
        {"get_entries", "columns", ArgType::Bool, DefaultBy::None, std::nullopt, ""},
        {"get_entries_first", "category", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"get_entries_first", "search", ArgType::Text, DefaultBy::Body, std::nullopt, ""},
        {"get_entries_first", "order", ArgType::Text, DefaultBy::Body, std::nullopt, "name-asc"},
        {"get_entries_first", "collation", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"search_entry_ids", "category", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"search_entry_ids", "search", ArgType::Text, DefaultBy::Body, std::nullopt, ""},
        {"get_recent_entries", "limit", ArgType::I64, DefaultBy::Body, 5, ""},
        {"vault_health", "maxAgeDays", ArgType::I64, DefaultBy::Body, 90, ""},
        {"generate_passphrase", "wordCount", ArgType::Usize, DefaultBy::Decoder, 4, ""},
        {"generate_passphrase", "separator", ArgType::Text, DefaultBy::Decoder, std::nullopt, "-"},
        {"generate_passphrase", "lang", ArgType::Text, DefaultBy::Decoder, std::nullopt, "es"},
        {"cloud_mfa_enroll", "phone", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"cloud_reset_password", "factorCode", ArgType::Text, DefaultBy::None, std::nullopt, ""},
        {"clear_clipboard", "scheduled", ArgType::Bool, DefaultBy::None, std::nullopt, ""},
        {"team_list_audit_log", "limit", ArgType::U32, DefaultBy::Body, 100, ""},
    };
    // Counts the optional arguments found in the table. An unlisted one fails through listed, but
    // an entry here that matches no row would only show up as a difference between this count and
    // the length of the list.
    std::size_t seen = 0;
    for (const CommandSpec& command_spec : command_table()) {
        for (const ArgSpec& arg : command_spec.args()) {
            if (!arg.optional) continue;
            ++seen;
            bool listed = false;
            for (const auto& e : expected) {
                // Both parts are needed for a match, because keys such as search, category and
                // limit occur in several commands.
                if (e.command != command_spec.name || e.key != arg.key) continue;
                listed = true;
                EXPECT_EQ(arg.type, e.type) << command_spec.name << "." << arg.key;
                EXPECT_EQ(arg.default_by, e.by) << command_spec.name << "." << arg.key;
                EXPECT_EQ(arg.default_number, e.number) << command_spec.name << "." << arg.key;
                EXPECT_EQ(arg.default_text, e.text) << command_spec.name << "." << arg.key;
            }
            EXPECT_TRUE(listed) << command_spec.name << "." << arg.key << " is optional but should not be";
        }
    }
    EXPECT_EQ(seen, std::size(expected));
}

TEST(CommandTable, NonTextArgumentsAndExtraHandles) {
    struct Typed {
        std::string_view command, key;
        ArgType type;
    };
    // The same key can have different types in different commands: entryId is a number for
    // team_move_local_entry but text for team_update_entry. That is why types are looked up per
    // command and not per key.
    const Typed typed[] = {
        {"update_entry", "id", ArgType::I64},          {"update_entry", "entry", ArgType::EntryInput},
        {"add_entry", "entry", ArgType::EntryInput},   {"get_history_password", "historyId", ArgType::I64},
        {"set_auto_backup_config", "enabled", ArgType::Bool},
        {"set_auto_backup_config", "intervalHours", ArgType::U64},
        {"set_auto_backup_config", "preferredHour", ArgType::I32},
        {"generate_password", "opts", ArgType::GeneratorOptions},
        {"set_content_protection", "enabled", ArgType::Bool},
        {"cloud_upload_avatar", "imageBytes", ArgType::Bytes},
        {"cloud_send_create", "expiresInH", ArgType::I64}, {"cloud_send_create", "maxViews", ArgType::I64},
        {"team_add_entry", "entry", ArgType::TeamEntryInput},
        {"team_move_local_entry", "entryId", ArgType::I64}, {"team_update_entry", "entryId", ArgType::Text},
    };
    for (const auto& t : typed) {
        const CommandSpec* command_spec = find_command(t.command);
        // Stops the test here, since the next loop dereferences the pointer.
        ASSERT_NE(command_spec, nullptr) << t.command;
        // Without this flag a key that the row does not have would skip the type check and pass
        // silently.
        bool found = false;
        for (const ArgSpec& arg : command_spec->args()) {
            if (arg.key == t.key) {
                found = true;
                EXPECT_EQ(arg.type, t.type) << t.command << "." << t.key;
            }
        }
        EXPECT_TRUE(found) << t.command << "." << t.key;
    }
    // takes is a set of bit flags compared for equality, so a handle too many fails just like one
    // too few. cloud_oauth_unlock, for instance, has to carry exactly the three listed flags.
    EXPECT_EQ(find_command("cloud_oauth_unlock")->takes, kTakesOAuth | kTakesVault | kTakesApp);
    EXPECT_EQ(find_command("set_quickaccess_shortcut")->takes, kTakesApp);
    EXPECT_EQ(find_command("set_content_protection")->takes, kTakesVault | kTakesWindow);
    EXPECT_EQ(find_command("cloud_send_signup_otp")->takes, kTakesVault);
    EXPECT_EQ(find_command("cloud_complete_registration")->takes, kTakesVault | kTakesApp);
}

}  // namespace
}  // namespace tolvarium
