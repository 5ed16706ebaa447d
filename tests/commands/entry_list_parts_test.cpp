#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <nlohmann/json.hpp>

#include "command_test_support.hpp"
#include "commands/entry_commands.hpp"
#include "platform/headless/headless_window.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

using testing::entry_input;
using nlohmann::json;

std::shared_ptr<HeadlessWindow> window_labelled(const std::string& label) {
    WindowOptions options;
    options.label = label;
    return std::make_shared<HeadlessWindow>(options, std::make_shared<Recorder>());
}

// The reply as the page reads it.
json as_json(const auto& reply) {
    std::string text;
    JsonWriter out(text);
    write_json(out, reply);
    return json::parse(text);
}

std::vector<std::string> titles_of(const json& columns) { return columns["columns"]["title"].get<std::vector<std::string>>(); }
std::vector<std::int64_t> ids_of(const json& columns) { return columns["columns"]["id"].get<std::vector<std::int64_t>>(); }

class EntryListPartsTest : public testing::SharedVaultTest {
protected:
    EntryListPartsTest() { vault.install_key(testing::test_key()); }

    std::int64_t add(const std::string& title, bool favourite = false, const std::string& updated_at = "") {
        auto id = vault.add_entry(entry_input(title, "u", "pw"));
        EXPECT_TRUE(id) << id.error().text();
        if (favourite) EXPECT_TRUE(commands::toggle_favorite(*id, *state));
        if (!updated_at.empty()) {
            EXPECT_TRUE(vault.connection().execute_batch("UPDATE entries SET updated_at = '" + updated_at +
                                                   "' WHERE id = " + std::to_string(*id)));
        }
        return id.value_or(-1);
    }
    json first(std::uint64_t count, const std::string& order = "name-asc", Window* caller = nullptr) {
        auto reply = commands::get_entries_first(count, std::nullopt, std::nullopt, order, std::string("en-US"), *state,
                                                 caller ? *caller : *main);
        EXPECT_TRUE(reply) << reply.error();
        return reply ? as_json(*reply) : json();
    }
    std::expected<json, std::string> rest(const json& first_reply, Window* caller = nullptr) {
        auto reply = commands::get_entries_rest(first_reply["rest"].get<std::string>(), *state, caller ? *caller : *main);
        if (!reply) return std::unexpected(reply.error());
        return as_json(*reply);
    }

    std::shared_ptr<HeadlessWindow> main = window_labelled("main");
};

// The page sorts with its own collation, which the native list's byte order does not follow:
// punctuation before digits before letters, accented letters beside their base letter, a lower
// case letter before its capital. Favourites come first in every order.
TEST_F(EntryListPartsTest, TheFirstPartIsWhatTheWholeListShowsFirstAndTheRestCompletesTheSameRead) {
    add("Zeta", false, "2026-01-05 10:00:00");
    add("árbol", false, "2026-03-01 10:00:00");
    add("1Banco", false, "2026-01-01 10:00:00");
    add("Banco", false, "2026-02-01 10:00:00");
    add("éxito", false, "2026-01-02 10:00:00");
    add("_nota", false, "2026-01-03 10:00:00");
    add("banco", false, "2026-01-04 10:00:00");
    add("Zorro", true, "2025-01-01 10:00:00");
    add("Ábaco", false, "2026-04-01 10:00:00");

    const struct {
        const char* order;
        std::uint64_t count;
        std::vector<std::string> shown_first;
    } cases[] = {
        {"name-asc", 4, {"Zorro", "_nota", "1Banco", "Ábaco"}},
        {"name-asc", 7, {"Zorro", "_nota", "1Banco", "Ábaco", "árbol", "banco", "Banco"}},
        {"name-desc", 3, {"Zorro", "Zeta", "éxito"}},
        {"updated-desc", 3, {"Zorro", "Ábaco", "árbol"}},
        {"name-asc", 1, {"Zorro"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.order) + " " + std::to_string(c.count));
        const json reply = first(c.count, c.order);
        EXPECT_EQ(reply["total"], 9);
        EXPECT_EQ(reply["stamp"], commands::get_entry_list_stamp(*state).value());
        std::vector<std::string> shown = titles_of(reply["first"]);
        std::vector<std::string> expected = c.shown_first;
        // The part comes in the list's order; the page places it.
        std::sort(shown.begin(), shown.end());
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(shown, expected);

        auto remaining = rest(reply);
        ASSERT_TRUE(remaining) << remaining.error();
        std::vector<std::int64_t> all = ids_of(reply["first"]);
        for (std::int64_t id : ids_of(*remaining)) all.push_back(id);
        std::vector<std::int64_t> whole;
        const auto listed = commands::get_entries(std::nullopt, std::nullopt, *state);
        ASSERT_TRUE(listed) << listed.error();
        for (const auto& e : *listed) whole.push_back(e.id);
        std::sort(all.begin(), all.end());
        std::sort(whole.begin(), whole.end());
        EXPECT_EQ(all, whole) << "the two parts hold every entry once";
    }
}

TEST_F(EntryListPartsTest, AListThatFitsTheFirstPartHoldsNoRest) {
    add("Banco");
    add("Correo");
    const json reply = first(5);
    EXPECT_EQ(reply["total"], 2);
    EXPECT_EQ(titles_of(reply["first"]), (std::vector<std::string>{"Banco", "Correo"}));
    EXPECT_TRUE(reply["rest"].is_null());
    EXPECT_EQ(vault.list_rests().count(), 0u);
}

TEST_F(EntryListPartsTest, ARestIsHandedOnceAndOnlyToTheWindowThatAskedForIt) {
    for (const char* title : {"A", "B", "C", "D"}) add(title);
    const auto other = window_labelled("quick-access");
    const json reply = first(2);

    auto stranger = rest(reply, other.get());
    ASSERT_FALSE(stranger);
    EXPECT_EQ(stranger.error(), commands::kListRestGoneText);
    auto forged = commands::get_entries_rest(reply["rest"].get<std::string>() + "0", *state, *main);
    ASSERT_FALSE(forged);
    EXPECT_EQ(forged.error(), commands::kListRestGoneText);

    auto own = rest(reply);
    ASSERT_TRUE(own) << "another window's try leaves it held: " << own.error();
    EXPECT_EQ(titles_of(*own), (std::vector<std::string>{"C", "D"}));
    auto again = rest(reply);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), commands::kListRestGoneText);
}

TEST_F(EntryListPartsTest, ANewerReadOfTheSameWindowReplacesItsEarlierRest) {
    for (const char* title : {"A", "B", "C"}) add(title);
    const json older = first(1);
    const json newer = first(2);
    EXPECT_EQ(vault.list_rests().count(), 1u);
    EXPECT_FALSE(rest(older));
    auto answered = rest(newer);
    ASSERT_TRUE(answered) << answered.error();
    EXPECT_EQ(titles_of(*answered), (std::vector<std::string>{"C"}));
}

TEST_F(EntryListPartsTest, TheLockDropsEveryRestAndTheUnlockDoesNotBringItBack) {
    for (const char* title : {"A", "B", "C"}) add(title);
    const json reply = first(1);
    ASSERT_EQ(vault.list_rests().count(), 1u);
    vault.clear_key();
    EXPECT_EQ(vault.list_rests().count(), 0u) << "nothing decrypted is held once locked";
    auto locked = rest(reply);
    ASSERT_FALSE(locked);
    EXPECT_EQ(locked.error(), VaultError::locked().text());
    vault.install_key(testing::test_key());
    auto unlocked = rest(reply);
    ASSERT_FALSE(unlocked);
    EXPECT_EQ(unlocked.error(), commands::kListRestGoneText);
}

TEST_F(EntryListPartsTest, AChangeBetweenThePartsRefusesTheRestSoThePageReadsAgain) {
    const struct {
        const char* name;
        std::function<void(std::int64_t)> change;
    } changes[] = {
        {"an entry added", [this](std::int64_t) { add("Nueva"); }},
        {"an entry deleted", [this](std::int64_t id) { ASSERT_TRUE(commands::delete_entry(id, *state)); }},
        {"a write that passes the commands by",
         [this](std::int64_t id) {
             ASSERT_TRUE(vault.connection().execute_batch("UPDATE entries SET category = 'Otra' WHERE id = " + std::to_string(id)));
         }},
    };
    for (const auto& c : changes) {
        SCOPED_TRACE(c.name);
        const std::int64_t last = add("Z");
        add("A");
        const json reply = first(1);
        c.change(last);
        auto stale = rest(reply);
        ASSERT_FALSE(stale);
        EXPECT_EQ(stale.error(), commands::kListRestStaleText);
        EXPECT_EQ(vault.list_rests().count(), 0u);
    }
}

TEST_F(EntryListPartsTest, AnUnknownOrderIsRefusedBeforeAnythingIsRead) {
    add("A");
    add("B");
    auto refused = commands::get_entries_first(1, std::nullopt, std::nullopt, std::string("title; DROP"), std::nullopt, *state, *main);
    ASSERT_FALSE(refused);
    EXPECT_EQ(vault.list_rests().count(), 0u);
}

TEST(EntryListRests, ARestOutlivesItsLifetimeForNoOne) {
    EntryListRests rests;
    const auto start = EntryListRests::Clock::now();
    int owner = 0;
    const std::string token = rests.hold(&owner, EntryListRests::Rest{"s", EntryList{}, {}}, start);
    EXPECT_EQ(token.size(), 32u);
    EXPECT_FALSE(rests.take(token, &owner, start + EntryListRests::kLifetime));
    EXPECT_EQ(rests.count(), 0u);
    const std::string fresh = rests.hold(&owner, EntryListRests::Rest{"s", EntryList{}, {}}, start);
    EXPECT_NE(fresh, token);
    EXPECT_TRUE(rests.take(fresh, &owner, start + EntryListRests::kLifetime - std::chrono::milliseconds(1)));
}

}  // namespace
}  // namespace tolvarium
