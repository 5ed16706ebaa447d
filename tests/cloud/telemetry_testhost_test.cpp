// Telemetry of a testhost as the stand-in worker receives it: the exact body of each event, its
// install id kept per vault file, the locale as stored, and no credentials on the request.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

class TelemetryThroughTestHost : public DevicesOfOneAccount {
protected:
    // The body of the first event `event_type` whose raw body contains `marker`, once it came.
    std::optional<std::string> received(const std::string& event_type, const std::string& marker = "") const {
        std::optional<std::string> found;
        eventually([&] {
            for (const auto& request : standins->requests_to("POST", "/worker/telemetry")) {
                if (!json::accept(request.body)) continue;
                if (json::parse(request.body).value("event_type", "") != event_type) continue;
                if (request.body.find(marker) == std::string::npos) continue;
                EXPECT_EQ(request.header("content-type"), "application/json");
                EXPECT_EQ(request.header("authorization"), "") << "telemetry carries no credentials";
                EXPECT_EQ(request.header("apikey"), "");
                found = request.body;
                return true;
            }
            return false;
        });
        return found;
    }
    // The install id of an event's body, checked to be a version-4 UUID in lower case.
    static std::string install_id_of(const std::optional<std::string>& body) {
        if (!body) return "";
        const std::string id = json::parse(*body).value("install_id", "");
        static const std::regex uuid("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
        EXPECT_TRUE(std::regex_match(id, uuid)) << id;
        return id;
    }
    static std::string body(const std::string& event_type, const std::string& install_id, const std::string& locale,
                            const std::string& props) {
        return R"({"app_version":"1.0.6","event_type":")" + event_type + R"(","install_id":")" + install_id +
               R"(","locale":")" + locale + R"(","os":"linux","props":)" + props + "}";
    }
};

TEST_F(TelemetryThroughTestHost, EventsReachTheWorkerWithTheirWholeBody) {
    ScopedEnv worker("TOLVARIUM_WORKER_URL", standins->worker_url());
    auto d = start_device("d", false);
    ASSERT_TRUE(d->ready());

    const auto start = received("app_start");
    ASSERT_TRUE(start) << "set-up reports its start, before any vault is open";
    const std::string id = install_id_of(start);
    EXPECT_EQ(*start, body("app_start", id, "es", "{}"));

    ASSERT_EQ(d->call("vault_setup", {{"password", kMasterPassword}}), ok(nullptr));
    ASSERT_EQ(d->call("vault_lock"), ok(nullptr));
    ASSERT_EQ(d->call("vault_unlock", {{"password", kMasterPassword}}), ok(true));
    EXPECT_EQ(received("vault_unlock"), body("vault_unlock", id, "es", "{}")) << "the same install id again";

    // The stored locale is sent as it stands, an empty one included.
    for (const std::string locale : {"", "en"}) {
        SCOPED_TRACE("ui_locale '" + locale + "'");
        ASSERT_TRUE(d->value_of("vault_set_setting", {{"key", "ui_locale"}, {"value", locale}}).is_null());
        d->add("entry-" + locale, "pw");
        EXPECT_EQ(received("entry_create", R"("locale":")" + locale + "\""),
                  body("entry_create", id, locale, R"({"entry_type":"password"})"));
    }

    // An emptied install id is replaced by a new one, which is kept from then on.
    ASSERT_TRUE(d->value_of("vault_set_setting", {{"key", "telemetry_install_id"}, {"value", ""}}).is_null());
    d->trash("entry-en");
    const std::string renewed = install_id_of(received("entry_delete"));
    EXPECT_NE(renewed, id);

    // A new start with the vault still locked reports itself under the file's id and locale.
    standins->clear_requests();
    d->host.restart();
    ASSERT_TRUE(d->ready());
    EXPECT_EQ(received("app_start"), body("app_start", renewed, "en", "{}"));

    // An account's own vault file has an install id of its own.
    d->sign_in("ana@example.com");
    const auto signed_in = received("feature_used", "cloud_login");
    ASSERT_TRUE(signed_in);
    const std::string account_id_sent = install_id_of(signed_in);
    EXPECT_NE(account_id_sent, id);
    EXPECT_EQ(*signed_in, body("feature_used", account_id_sent, "es", R"({"name":"cloud_login"})"));
}

// The number of threads the process runs now.
std::size_t threads_of(int pid) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) ++n;
    return n;
}

// A worker that hangs while events keep coming: the events wait their turn on the runtime
// instead of each holding a thread of its own, and all of them are delivered once it answers.
TEST_F(TelemetryThroughTestHost, EventsWhileTheWorkerHangsStartNoThreadEach) {
    ScopedEnv worker("TOLVARIUM_WORKER_URL", standins->worker_url());
    auto d = start_device("d", false);
    ASSERT_TRUE(d->ready());
    ASSERT_EQ(d->call("vault_setup", {{"password", kMasterPassword}}), ok(nullptr));
    const std::int64_t id = d->add("Banco", "pw");
    ASSERT_TRUE(received("entry_create"));

    standins::FaultSpec hung;
    hung.method = "POST";
    hung.path = "/worker/telemetry";
    hung.delay = std::chrono::seconds(30);
    const int fault = standins->add_fault(hung);
    ASSERT_TRUE(eventually([&] { return threads_of(d->host.pid()) > 0; }));
    const std::size_t before = threads_of(d->host.pid());
    constexpr int kEvents = 30;
    for (int n = 0; n < kEvents; ++n) ASSERT_EQ(d->call("toggle_favorite", {{"id", id}})["ok"], true);
    const std::size_t during = threads_of(d->host.pid());
    // A thread per event would add 30; the runtime's own pools may grow by a few under load.
    EXPECT_LE(during, before + 8) << "threads before the burst: " << before;

    standins->remove_fault(fault);
    EXPECT_TRUE(eventually([&] {
        std::size_t toggles = 0;
        for (const auto& request : standins->requests_to("POST", "/worker/telemetry")) {
            toggles += request.body.find(R"("name":"toggle_favorite")") != std::string::npos;
        }
        return toggles == kEvents;
    }, std::chrono::seconds(30)));
}

}  // namespace
}  // namespace tolvarium::testing
