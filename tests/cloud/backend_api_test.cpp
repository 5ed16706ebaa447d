#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "cloud_fixture.hpp"

namespace tolvarium::testing {
namespace {

// An id that would add a filter, or climb out of its path, if it reached the address as text.
constexpr const char* kHostileId = "x&user_id=neq.y/../factors";

struct FilteredCall {
    const char* name;
    std::function<BackendReply(const BackendApi&)> call;
    const char* method;
    const char* path;
    const char* query;
};

class BackendApiTest : public CloudTest {};

TEST_F(BackendApiTest, AnIdReachesTheBackendAsOneFilterValueOrPathSegment) {
    const std::vector<FilteredCall> calls = {
        {"send", [](const BackendApi& api) { return api.delete_send("t", kHostileId); }, "DELETE",
         "/rest/v1/password_sends", "id=eq.x%26user_id%3Dneq.y%2F..%2Ffactors"},
        {"entry", [](const BackendApi& api) { return api.patch_entry("t", kHostileId, {{"a", 1}}, false); }, "PATCH",
         "/rest/v1/vault_entries", "id=eq.x%26user_id%3Dneq.y%2F..%2Ffactors"},
        {"team entry of a category",
         [](const BackendApi& api) { return api.delete_team_entry("t", kHostileId, "c&d"); }, "DELETE",
         "/rest/v1/team_entries", "id=eq.x%26user_id%3Dneq.y%2F..%2Ffactors&team_category_id=eq.c%26d"},
        {"page after an id",
         [](const BackendApi& api) { return api.team_rows_after("t", TeamCategoryTable::Invitations, "c", kHostileId); },
         "GET", "/rest/v1/team_invitations",
         "team_category_id=eq.c&select=*&order=id.asc&limit=1000&id=gt.x%26user_id%3Dneq.y%2F..%2Ffactors"},
        {"factor", [](const BackendApi& api) { return api.remove_factor("t", "../../admin"); }, "DELETE",
         "/auth/v1/factors/%2E%2E%2F%2E%2E%2Fadmin", ""},
    };
    const HttpBackendApi api = HttpBackendApi::from_environment();
    for (const auto& c : calls) {
        SCOPED_TRACE(c.name);
        standins->clear_requests();
        ASSERT_TRUE(c.call(api));
        auto seen = standins->requests_to(c.method, c.path);
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].query, c.query);
    }
}

TEST(BackendApiSourceTest, OnlyTheClientFolderSpellsABackendAddressAndNoCommandIncludesIt) {
    const char* source = std::getenv("TOLVARIUM_SOURCE_DIR");
    ASSERT_NE(source, nullptr) << "TOLVARIUM_SOURCE_DIR must name the source tree";
    const std::filesystem::path root(source);
    std::vector<std::string> found;
    for (const auto& item : std::filesystem::recursive_directory_iterator(root / "src")) {
        if (!item.is_regular_file()) continue;
        const std::string name = std::filesystem::relative(item.path(), root).generic_string();
        std::ifstream in(item.path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string body = text.str();
        auto under = [&](const std::string& folder) { return name.rfind(folder, 0) == 0; };
        if (under("src/commands/") && body.find("#include \"cloud/client/") != std::string::npos) {
            found.push_back(name + " includes the client");
        }
        if (under("src/cloud/client/")) continue;
        for (const char* spelled : {"rest_url(", "auth_url(", "BackendClient::create("}) {
            if (body.find(spelled) != std::string::npos) found.push_back(name + " calls " + spelled);
        }
    }
    EXPECT_EQ(found, std::vector<std::string>{});
}

TEST(BackendTimeoutTest, TheVariableGivesTheTimeOutOnlyAsAWholePositiveNumberOfMilliseconds) {
    struct Case {
        std::optional<std::string> value;
        std::chrono::milliseconds expected;
    };
    const std::vector<Case> cases = {
        {std::nullopt, kBackendTimeout}, {"1500", std::chrono::milliseconds(1500)}, {"0", kBackendTimeout},
        {"-5", kBackendTimeout},         {"12ms", kBackendTimeout},                  {"", kBackendTimeout},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        ScopedEnv timeout(kBackendTimeoutVariable, c.value);
        EXPECT_EQ(backend_timeout(), c.expected);
    }
}

}  // namespace
}  // namespace tolvarium::testing
