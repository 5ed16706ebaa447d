// The browser sign-in through the testhost's real dispatcher against the stand-ins, the browser
// played by plain HTTP requests that follow the consent page's redirect to the loopback callback.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "cloud_fixture.hpp"
#include "helpers/raw_http.hpp"
#include "helpers/testhost_process.hpp"
#include "oauth_browser.hpp"
#include "standins/standins.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }
json failed(const std::string& text) { return {{"ok", false}, {"error", text}, {"status", 200}}; }

// The in-process fixture's stand-ins and data folder, with the testhost as the only user of
// the folder's vault files.
class OAuthThroughTestHost : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        state.reset();
    }
    void start_host() {
        host = std::make_unique<TestHostProcess>(tmp.path().string());
        ASSERT_TRUE(host->ready()) << host->ready_line();
    }
    std::string start_attempt() {
        const json started = host->call("cloud_oauth_start", {{"provider", "google"}});
        EXPECT_TRUE(started.value("ok", false)) << started.dump();
        return started.value("value", "");
    }
    std::future<json> await_in_background() {
        return std::async(std::launch::async, [this] { return host->call("cloud_oauth_await"); });
    }
    // Until nothing listens on `port` any more; false when it still does after `limit`.
    static bool stops_within(int port, std::chrono::milliseconds limit) {
        const auto until = std::chrono::steady_clock::now() + limit;
        for (;;) {
            const int fd = connect_loopback(static_cast<std::uint16_t>(port), 1s);
            if (fd < 0) return true;
            ::close(fd);
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(50ms);
        }
    }

    std::unique_ptr<TestHostProcess> host;
};

TEST_F(OAuthThroughTestHost, AnAccountWithAVaultSignsInThroughTheConsentPage) {
    start_host();
    create_account("ana@example.com");
    const std::string authorize = start_attempt();
    auto awaited = await_in_background();
    const BrowserVisit visit = consent_as(authorize, "ana@example.com");
    EXPECT_EQ(visit.status, 200);
    EXPECT_TRUE(visit.url.starts_with("http://localhost:")) << visit.url;
    EXPECT_NE(visit.body.find("Autenticación completada"), std::string::npos);
    EXPECT_EQ(awaited.get(), ok({{"has_vault", true}, {"email", "ana@example.com"}}));
    EXPECT_TRUE(stops_within(callback_port_of(authorize), 5s)) << "the server stops after the first good callback";

    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", "no es esta"}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}}),
              failed("Contraseña del vault incorrecta."));
    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}}), ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("vault_get_stored_session_info"), ok("ana@example.com"));
    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}}),
              failed("No hay sesión OAuth pendiente. Por favor, vuelve a iniciar sesión."));
}

TEST_F(OAuthThroughTestHost, ANewAccountCreatesItsVaultAndThenSignsInWithPassword) {
    start_host();
    const std::string authorize = start_attempt();
    auto awaited = await_in_background();
    EXPECT_EQ(consent_as(authorize, "berta@example.com").status, 200);
    EXPECT_EQ(awaited.get(), ok({{"has_vault", false}, {"email", "berta@example.com"}}));
    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", "clave nueva de berta"}, {"displayName", "Berta"}, {"confirmedEmail", "berta@example.com"}}),
              ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));

    EXPECT_EQ(host->call("cloud_logout"), ok(nullptr));
    EXPECT_EQ(host->call("cloud_login", {{"email", "berta@example.com"}, {"password", "clave nueva de berta"}}),
              ok(nullptr));
    // And the next browser sign-in finds the vault.
    const std::string again = start_attempt();
    auto found = await_in_background();
    EXPECT_EQ(consent_as(again, "berta@example.com").status, 200);
    EXPECT_EQ(found.get(), ok({{"has_vault", true}, {"email", "berta@example.com"}}));
}

// A program that read the authorize address can send the browser of another account back to
// the callback: the program then holds a session of that account. Nothing is opened or created
// for it until the user has confirmed its e-mail, and a refusal keeps the attempt for the user.
TEST_F(OAuthThroughTestHost, AnAccountIsOpenedOrCreatedOnlyOnceTheUserConfirmedItsEmail) {
    start_host();
    for (const bool has_vault : {true, false}) {
        const std::string email = has_vault ? "ana@example.com" : "intrusa@example.com";
        if (has_vault) create_account(email);
        const std::string authorize = start_attempt();
        auto awaited = await_in_background();
        EXPECT_EQ(consent_as(authorize, email).status, 200);
        EXPECT_EQ(awaited.get(), ok({{"has_vault", has_vault}, {"email", email}}));

        const std::string password = has_vault ? kMasterPassword : "clave de la intrusa";
        for (const std::string& confirmed : {std::string(""), std::string("otra@example.com")}) {
            EXPECT_EQ(host->call("cloud_oauth_unlock",
                                 {{"vaultPassword", password}, {"displayName", ""}, {"confirmedEmail", confirmed}}),
                      failed("Confirma la cuenta con la que has iniciado sesión antes de abrir el vault."))
                << email << " / " << confirmed;
        }
        EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", password}, {"displayName", ""}}),
                  failed("invalid args `confirmedEmail` for command `cloud_oauth_unlock`: command cloud_oauth_unlock "
                         "missing required key confirmedEmail"));
        EXPECT_EQ(host->call("vault_is_locked"), ok(true)) << email;
        EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(nullptr)) << email;
        EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty()) << "no vault was created for " << email;

        // The same attempt, confirmed (as the page shows it, case and spaces aside).
        EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", password}, {"displayName", ""},
                                                    {"confirmedEmail", has_vault ? " ANA@example.com " : email}}),
                  ok(nullptr))
            << email;
        EXPECT_EQ(host->call("vault_get_stored_session_info"), ok(email));
        EXPECT_EQ(host->call("cloud_logout"), ok(nullptr));
    }
}

TEST_F(OAuthThroughTestHost, AVerifiedSecondFactorAnswersItsId) {
    start_host();
    create_account("ana@example.com");
    const std::string authorize = start_attempt();
    auto awaited = await_in_background();
    EXPECT_EQ(consent_as(authorize, "ana@example.com").status, 200);
    ASSERT_EQ(awaited.get()["ok"], true);
    standins::FaultSpec user;
    user.method = "GET";
    user.path = "/auth/v1/user";
    user.status = 200;
    user.body = R"({"id":"x","factors":[{"id":"totp-1","status":"verified"}]})";
    standins->add_fault(user);
    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}}), ok("totp-1"));
}

TEST_F(OAuthThroughTestHost, CallbacksThatAreNotTheCurrentAttemptsLeaveItPending) {
    start_host();
    create_account("ana@example.com");
    const std::string earlier = start_attempt();
    const std::string current = start_attempt();
    const int earlier_port = callback_port_of(earlier);
    const int port = callback_port_of(current);
    const std::string state = query_value_of(query_value_of(current, "redirect_to"), "state");
    ASSERT_FALSE(state.empty());
    auto awaited = await_in_background();

    // Each of these carries a code; had one been taken, the await would have tried to exchange
    // it and answered the backend's refusal.
    const std::string callback = "http://localhost:" + std::to_string(port) + "/callback";
    EXPECT_EQ(browse(callback + "?code=forged").status, 400);
    EXPECT_EQ(browse(callback + "?state=guessed&code=forged").status, 400);
    EXPECT_EQ(browse(callback + "?state=" + state + "&code=forged", "HEAD").status, 405);
    EXPECT_EQ(browse(callback + "?state=" + state + "&code=forged", "POST").status, 405);
    // The earlier attempt's browser comes back late, to its own server, with a real code.
    standins->queue_oauth_outcome({{"email", "ana@example.com"}});
    const BrowserVisit late = browse(earlier);
    EXPECT_EQ(late.status, 400);
    EXPECT_TRUE(late.url.find(":" + std::to_string(earlier_port) + "/") != std::string::npos) << late.url;

    EXPECT_EQ(consent_as(current, "ana@example.com").status, 200);
    EXPECT_EQ(awaited.get(), ok({{"has_vault", true}, {"email", "ana@example.com"}}));
    EXPECT_EQ(host->call("cloud_oauth_unlock", {{"vaultPassword", kMasterPassword}, {"displayName", ""}, {"confirmedEmail", "ana@example.com"}}), ok(nullptr));
    // The good callback of the current attempt stops the earlier server as well.
    EXPECT_TRUE(stops_within(port, 5s));
    EXPECT_TRUE(stops_within(earlier_port, 5s));
}

TEST_F(OAuthThroughTestHost, WithoutACallbackTheServerStopsAfterItsWaitAndTheAwaitGivesUp) {
    ScopedEnv server_wait("TOLVARIUM_TEST_OAUTH_SERVER_WAIT_MS", "300");
    ScopedEnv await_wait("TOLVARIUM_TEST_OAUTH_AWAIT_MS", "1500");
    start_host();
    const std::string authorize = start_attempt();
    auto awaited = await_in_background();
    EXPECT_TRUE(stops_within(callback_port_of(authorize), 10s));
    EXPECT_EQ(awaited.get(), failed("Tiempo de espera agotado. Por favor, inténtalo de nuevo."));
    EXPECT_EQ(host->call("cloud_oauth_start", {{"provider", "github"}}),
              failed("Proveedor de inicio de sesión no admitido."));
}

}  // namespace
}  // namespace tolvarium::testing
