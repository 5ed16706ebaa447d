#include <gtest/gtest.h>

#include <regex>

#include "cloud/discord/discord_link.hpp"
#include "cloud/send/send_record.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

TEST(SendRecord, LifetimeAndViewsBelowTwoCountAsOne) {
    const SystemTime now = *parse_rfc3339("2026-12-16T04:00:00+00:00");
    const std::vector<std::pair<std::int64_t, std::string>> lifetimes = {
        {0, "2026-12-16T05:00:00+00:00"},
        {-5, "2026-12-16T05:00:00+00:00"},
        {1, "2026-12-16T05:00:00+00:00"},
        {48, "2026-12-18T04:00:00+00:00"},
    };
    for (const auto& [hours, expiry] : lifetimes) EXPECT_EQ(send_expiry(now, hours), expiry) << hours;
    EXPECT_EQ(send_expiry(now, INT64_MAX), std::unexpected(std::string("La duración del send es demasiado larga")));

    for (auto [asked, sent] : std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 1}, {-3, 1}, {1, 1}, {5, 5}}) {
        EXPECT_EQ(send_view_limit(asked), sent) << asked;
    }
}

TEST(SendRecord, TheLinkCarriesTheKeyOnlyInItsFragment) {
    std::array<std::uint8_t, 32> bytes{};
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(250 + i);  // wraps past 255
    const std::string link = send_share_link("https://example.test/share", "abc-123", SecretKey(bytes));
    const auto hash = link.find('#');
    EXPECT_EQ(link.substr(0, hash), "https://example.test/share?id=abc-123");
    const std::string key = link.substr(hash + 5);
    EXPECT_TRUE(std::regex_match(key, std::regex("[A-Za-z0-9_-]{43}"))) << key;
    EXPECT_NE(key.find_first_of("-_"), std::string::npos) << "these bytes need the URL-safe symbols";
}

TEST(SendRecord, PayloadAlwaysHoldsBothMembers) {
    EXPECT_EQ(send_payload_plaintext("p\"w", ""), R"({"password":"p\"w","note":""})");
}

TEST(SendRecord, ListedRowsFillWhatTheyLack) {
    const json full = {{"id", "s1"}, {"name", "n"}, {"expires_at", "e"}, {"max_views", 3}, {"view_count", 2},
                       {"created_at", "c"}, {"data_enc", "not listed"}};
    EXPECT_EQ(send_summary(full).dump(),
              R"({"id":"s1","name":"n","expires_at":"e","max_views":3,"view_count":2,"created_at":"c"})");
    EXPECT_EQ(send_summary({{"id", 7}, {"max_views", 1.5}, {"view_count", "2"}}).dump(),
              R"({"id":"","name":"","expires_at":"","max_views":1,"view_count":0,"created_at":""})");
}

TEST(DiscordStatus, LinkedOnlyWithAFullFirstRow) {
    const json not_linked = {{"linked", false}, {"discord_user_id", nullptr}, {"discord_username", nullptr}};
    const std::vector<std::pair<std::string, json>> cases = {
        {"[]", not_linked},
        {R"([{"discord_user_id":"42"}])", not_linked},
        {R"([{"discord_user_id":"42","discord_username":null}])", not_linked},
        {R"([{"discord_user_id":"42","discord_username":"ana"},{"discord_user_id":"43","discord_username":"eva"}])",
         {{"linked", true}, {"discord_user_id", "42"}, {"discord_username", "ana"}}},
    };
    for (const auto& [body, expected] : cases) {
        auto status = discord_status_from_rows(body);
        ASSERT_TRUE(status) << body << ": " << status.error();
        EXPECT_EQ(json(*status), expected) << body;
    }
    // A body that is no list says nothing about a link.
    for (const char* unreadable : {"<html>", "{}", "[[[[", ""}) EXPECT_FALSE(discord_status_from_rows(unreadable)) << unreadable;
}

}  // namespace
}  // namespace tolvarium
