// With a data folder, accounts, sessions and rows outlive a restart.

#include "standins/standins.hpp"

#include <gtest/gtest.h>
#include <httplib.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <unistd.h>

namespace tolvarium::standins {
namespace {

using nlohmann::json;

TEST(StandInsPersistence, AccountsSessionsAndRowsSurviveARestart) {
    const auto dir = std::filesystem::temp_directory_path() / ("standins-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    StandInsOptions options;
    options.data_dir = (dir / "cluster").string();

    std::string refresh;
    std::string user_id;
    {
        auto first = StandIns::start(options);
        ASSERT_TRUE(first) << first.error();
        user_id = (*first)->create_user("ana@example.com", "secreto-largo-1");
        httplib::Client client("127.0.0.1", (*first)->port());
        const auto grant = client.Post("/auth/v1/token?grant_type=password", {{"apikey", (*first)->anon_key()}},
                                       json{{"email", "ana@example.com"}, {"password", "secreto-largo-1"}}.dump(), "application/json");
        ASSERT_TRUE(grant && grant->status == 200);
        refresh = json::parse(grant->body)["refresh_token"].get<std::string>();
        ASSERT_TRUE((*first)->insert_row("user_profiles", {{"id", user_id}, {"display_name", "Ana"}}));
    }
    auto second = StandIns::start(options);
    ASSERT_TRUE(second) << second.error();
    httplib::Client client("127.0.0.1", (*second)->port());
    const auto renewed = client.Post("/auth/v1/token?grant_type=refresh_token", {{"apikey", (*second)->anon_key()}},
                                     json{{"refresh_token", refresh}}.dump(), "application/json");
    ASSERT_TRUE(renewed);
    EXPECT_EQ(renewed->status, 200) << renewed->body;
    EXPECT_EQ((*second)->table_rows("user_profiles")[0]["display_name"], "Ana");
    second->reset();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace tolvarium::standins
