// The browser sign-in's three commands in-process against the stand-ins, the browser played by
// plain HTTP requests that follow the stand-ins' redirect to the loopback callback.

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <atomic>
#include <regex>

#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/account/account.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud/client/backend_error.hpp"
#include "cloud/oauth/oauth_vault_unlock.hpp"
#include "cloud_fixture.hpp"
#include "commands/oauth_commands.hpp"
#include "commands/vault_commands.hpp"
#include "commands/vault_unlock.hpp"
#include "oauth_browser.hpp"
#include "support/base64.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* kWrong = "Contraseña del vault incorrecta.";
constexpr const char* kNoPending = "No hay sesión OAuth pendiente. Por favor, vuelve a iniciar sesión.";

std::string base64url_sha256(const std::string& text) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest);
    std::string encoded = base64_encode(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
    while (encoded.back() == '=') encoded.pop_back();
    for (char& c : encoded) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return encoded;
}

class OAuthSignInTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_of(*state).sync_pass = [this](const BackendApi&, SharedVault&, const std::string&, const std::string&, std::optional<RemoteListing>) { ++sync_passes; };
        oauth->timings.server_max_wait = 20s;
        oauth->timings.shutdown_grace = 50ms;
    }

    std::string start() {
        auto url = commands::cloud_oauth_start("google", oauth, *state);
        EXPECT_TRUE(url) << url.error();
        return url.value_or("");
    }
    // A start, the provider deciding for `email` at once, the browser back at the callback, and
    // the await's answer.
    std::expected<OAuthAwaitResult, std::string> sign_in_at_provider(const std::string& email) {
        const std::string url = start();
        standins->queue_oauth_outcome({{"email", email}});
        const BrowserVisit visit = browse(url);
        EXPECT_EQ(visit.status, 200) << visit.url;
        return commands::cloud_oauth_await(*oauth, *state);
    }
    std::expected<std::optional<std::string>, std::string> unlock(const std::string& password,
                                                                  const std::string& name = "",
                                                                  const WallClock& clock = system_wall_time) {
        return unlock_oauth_vault(*oauth, *state, password, name, clock);
    }
    std::size_t failed_attempts() { return state->lock()->failed_attempts(); }

    std::shared_ptr<OAuthShared> oauth = std::make_shared<OAuthShared>();
    std::atomic<int> sync_passes{0};
};

TEST_F(OAuthSignInTest, StartAnswersTheAuthorizeAddressOfAFreshAttempt) {
    const std::string first = start();
    const std::optional<OAuthAttempt> attempt = oauth->attempt.get();
    ASSERT_TRUE(attempt);
    const std::regex shape(R"(^(.*)/auth/v1/authorize\?provider=google&redirect_to=http%3A%2F%2Flocalhost%3A(\d+))"
                           R"(%2Fcallback%3Fstate%3D([A-Za-z0-9_-]{43})&code_challenge=([A-Za-z0-9_-]{43})&code_challenge_method=S256$)");
    std::smatch parts;
    ASSERT_TRUE(std::regex_match(first, parts, shape)) << first;
    EXPECT_EQ(parts[1].str(), standins->base_url());
    EXPECT_EQ(parts[3].str(), attempt->state);
    EXPECT_EQ(parts[4].str(), base64url_sha256(attempt->code_verifier));
    EXPECT_EQ(attempt->code_verifier.size(), 43u);

    // A second start replaces the verifier and the state, and what the first attempt left.
    oauth->code.set("old code");
    oauth->pending.set(PendingOAuth{"a", "r", "u", "e", ""});
    oauth->received = true;
    const std::string second = start();
    const std::optional<OAuthAttempt> replaced = oauth->attempt.get();
    ASSERT_TRUE(replaced);
    EXPECT_NE(replaced->state, attempt->state);
    EXPECT_NE(replaced->code_verifier, attempt->code_verifier);
    EXPECT_NE(query_value_of(second, "code_challenge"), query_value_of(first, "code_challenge"));
    EXPECT_FALSE(oauth->code.get());
    EXPECT_FALSE(oauth->pending.get());
    EXPECT_FALSE(oauth->received.load());
}

TEST_F(OAuthSignInTest, OnlyAnAllowListedProviderStartsAndNothingElseChanges) {
    start();
    const std::optional<OAuthAttempt> current = oauth->attempt.get();
    for (const char* provider : {"Google", "github", "", "google ", "google&redirect_to=http://evil.example",
                                 "google#", "google%00"}) {
        auto refused = commands::cloud_oauth_start(provider, oauth, *state);
        ASSERT_FALSE(refused) << provider;
        EXPECT_EQ(refused.error(), "Proveedor de inicio de sesión no admitido.") << provider;
        EXPECT_EQ(oauth->attempt.get()->state, current->state) << provider;
    }
}

TEST_F(OAuthSignInTest, AwaitTellsWhetherTheAccountHasAVaultWhereverItsSaltIsKept) {
    create_account("ana@example.com");
    const std::string row_only = create_account("rosa@example.com", kMasterPassword, "");
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", row_only}, {"enc_salt", kAccountSalt}}));
    create_account("nuevo@example.com", kMasterPassword, "");
    struct Case {
        const char* email;
        bool has_vault;
        const char* salt;
    };
    for (const Case& c : {Case{"ana@example.com", true, kAccountSalt}, Case{"rosa@example.com", true, kAccountSalt},
                          Case{"nuevo@example.com", false, ""}}) {
        auto found = sign_in_at_provider(c.email);
        ASSERT_TRUE(found) << c.email << ": " << found.error();
        EXPECT_EQ(found->has_vault, c.has_vault) << c.email;
        EXPECT_EQ(found->email, c.email);
        ASSERT_TRUE(oauth->pending.get()) << c.email;
        EXPECT_EQ(oauth->pending.get()->enc_salt, c.salt) << c.email;
        EXPECT_EQ(to_json(*found), nlohmann::ordered_json({{"has_vault", c.has_vault}, {"email", c.email}}));
    }
}

TEST_F(OAuthSignInTest, AwaitAnswersTheProvidersErrorAsItCameAndKeepsNothingPending) {
    const std::string url = start();
    const std::string description = "<b>Acceso denegado</b> & <script>alert(1)</script>";
    standins->queue_oauth_outcome({{"error", "access_denied"}, {"error_description", description}});
    EXPECT_EQ(browse(url).status, 200);
    auto answered = commands::cloud_oauth_await(*oauth, *state);
    ASSERT_FALSE(answered);
    EXPECT_EQ(answered.error(), description);
    EXPECT_FALSE(oauth->pending.get());
}

TEST_F(OAuthSignInTest, AwaitGivesUpAfterItsWait) {
    oauth->timings.await_timeout = 150ms;
    EXPECT_EQ(commands::cloud_oauth_await(*oauth, *state).error(), "Tiempo de espera agotado. Por favor, inténtalo de nuevo.");
    start();
    EXPECT_EQ(commands::cloud_oauth_await(*oauth, *state).error(), "Tiempo de espera agotado. Por favor, inténtalo de nuevo.");
}

TEST_F(OAuthSignInTest, AnAccountWithAVaultOpensItWithTheRightPassword) {
    const std::string id = create_account("ana@example.com");
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    standins->clear_requests();
    auto opened = unlock(kMasterPassword);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, std::nullopt);
    EXPECT_EQ(sync_passes.load(), 1);
    // "vault.db" holds no verifier, so the backend confirmed the password; no account update.
    EXPECT_EQ(grant_requests("password"), 1u);
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), id);
    const std::string file = "vault-" + id + ".db";
    EXPECT_EQ(setting_in(file, "cloud_email"), "ana@example.com");
    EXPECT_EQ(setting_in(file, "cloud_enc_salt"), kAccountSalt);
    EXPECT_NE(setting_in(file, "cloud_refresh_token"), "");
    EXPECT_NE(setting_in(file, "verifier"), "");
    {
        auto vault = state->lock();
        EXPECT_FALSE(vault->is_locked());
        ASSERT_TRUE(vault->session());
        EXPECT_EQ(vault->session()->user_id, id);
        auto log = vault->list_access_log(10);
        ASSERT_TRUE(log);
        ASSERT_FALSE(log->empty());
        EXPECT_EQ(log->front().event_type, "oauth_login");
        EXPECT_EQ(log->front().detail, "ana@example.com");
        ASSERT_GE(log->size(), 2u);
        EXPECT_EQ((*log)[1].event_type, "unlock_ok");
    }
    EXPECT_EQ(unlock(kMasterPassword).error(), kNoPending) << "the pending sign-in was taken";
}

TEST_F(OAuthSignInTest, WrongPasswordsKeepTheSignInPendingAndFeedTheUnlockBackOff) {
    create_account("ana@example.com");
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    WallTime now = system_wall_time();
    const WallClock clock = [&now] { return now; };
    for (int attempt = 1; attempt <= 3; ++attempt) {
        EXPECT_EQ(unlock("no es esta", "", clock).error(), kWrong) << attempt;
        EXPECT_TRUE(oauth->pending.get()) << attempt;
    }
    EXPECT_EQ(failed_attempts(), 3u);
    // The block is the one every master-password unlock respects.
    const std::string blocked = "Demasiados intentos fallidos. Espera 5s antes de intentarlo de nuevo.";
    EXPECT_EQ(unlock(kMasterPassword, "", clock).error(), blocked);
    UnlockServices at_now;
    at_now.clock = clock;
    EXPECT_EQ(commands::vault_unlock(kMasterPassword, *state, at_now).error(), blocked);
    EXPECT_EQ(restore_session(*state, kMasterPassword, clock).error(), blocked);
    EXPECT_EQ(failed_attempts(), 3u) << "blocked tries are not counted";

    // Once the block has passed, the right password opens the vault with the kept sign-in.
    now += 6s;
    auto opened = unlock(kMasterPassword, "", clock);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(failed_attempts(), 0u);
}

TEST_F(OAuthSignInTest, WithoutNetworkTheBackendCannotConfirmAndTheSignInStaysPending) {
    create_account("ana@example.com");
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    oauth->pending.set([&] {
        PendingOAuth pending = *oauth->pending.get();
        pending.enc_salt = kAccountSalt;
        return pending;
    }());
    take_backend_offline();
    // The profile lookup is not needed (the salt is known), the password check has no reply.
    EXPECT_EQ(unlock(kMasterPassword).error(), kWrong);
    EXPECT_TRUE(oauth->pending.get());
}

TEST_F(OAuthSignInTest, AnEmptyStoredVerifierConfirmsNoPassword) {
    create_account("ana@example.com");
    {
        auto vault = state->lock();
        ASSERT_TRUE(vault->set_setting("salt", kAccountSalt));
        ASSERT_TRUE(vault->set_setting("verifier", ""));
    }
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    EXPECT_EQ(unlock("cualquier cosa").error(), kWrong);
    EXPECT_EQ(grant_requests("password"), 1u) << "the backend decided";
    EXPECT_TRUE(state->lock()->is_locked());
}

TEST_F(OAuthSignInTest, TheAccountsOwnFileConfirmsTheRightPasswordWithoutTheBackend) {
    create_account("ana@example.com");
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    ASSERT_TRUE(unlock(kMasterPassword));
    commands::vault_lock(*state);
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    standins->clear_requests();
    ASSERT_TRUE(unlock(kMasterPassword));
    EXPECT_EQ(grant_requests("password"), 0u);
    // A wrong one is not confirmed there and goes to the backend, which refuses it.
    commands::vault_lock(*state);
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    standins->clear_requests();
    EXPECT_EQ(unlock("otra").error(), kWrong);
    EXPECT_EQ(grant_requests("password"), 1u);
}

TEST_F(OAuthSignInTest, ANewAccountGetsItsVaultAndCanSignInWithPasswordAfterwards) {
    const std::string id = create_account("nuevo@example.com", kMasterPassword, "");
    auto found = sign_in_at_provider("nuevo@example.com");
    ASSERT_TRUE(found) << found.error();
    ASSERT_FALSE(found->has_vault);
    auto opened = unlock("clave del vault nuevo", "Nuevo Usuario");
    ASSERT_TRUE(opened) << opened.error();

    auto updates = standins->requests_to("PUT", "/auth/v1/user");
    ASSERT_EQ(updates.size(), 1u);
    const json body = json::parse(updates[0].body);
    EXPECT_EQ(body["password"], derive_cloud_auth_secret("clave del vault nuevo", "nuevo@example.com"));
    const std::string salt = body["data"]["enc_salt"];
    EXPECT_EQ(salt.size(), 24u);
    ASSERT_TRUE(base64_decode(salt));
    EXPECT_EQ(base64_decode(salt)->size(), 16u);
    EXPECT_EQ(body["data"]["display_name"], "Nuevo Usuario");
    EXPECT_EQ(body["data"]["app"], "tolvarium");
    bool row_written = false;
    for (const auto& row : standins->table_rows("user_profiles")) {
        if (row["id"] == id) row_written = row["enc_salt"] == salt && row["display_name"] == "Nuevo Usuario";
    }
    EXPECT_TRUE(row_written);
    EXPECT_EQ(setting_in("vault-" + id + ".db", "cloud_enc_salt"), salt);

    sign_out(*state);
    auto by_password = sign_in_by_password(*state, "nuevo@example.com", "clave del vault nuevo");
    ASSERT_TRUE(by_password) << by_password.error();
    EXPECT_FALSE(state->lock()->is_locked());
}

TEST_F(OAuthSignInTest, ASaltThatAppearedInTheProfileRowIsNeverReplaced) {
    const std::string id = create_account("rosa@example.com", kMasterPassword, "");
    auto found = sign_in_at_provider("rosa@example.com");
    ASSERT_TRUE(found);
    ASSERT_FALSE(found->has_vault);
    // Another device gave the account its vault meanwhile.
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}}));
    standins->clear_requests();
    EXPECT_EQ(unlock("no es esta").error(), kWrong);
    auto opened = unlock(kMasterPassword);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_TRUE(standins->requests_to("PUT", "/auth/v1/user").empty());
    EXPECT_EQ(setting_in("vault-" + id + ".db", "cloud_enc_salt"), kAccountSalt);
}

TEST_F(OAuthSignInTest, ARefusedAccountUpdateEndsTheSignIn) {
    create_account("nuevo@example.com", kMasterPassword, "");
    ASSERT_TRUE(sign_in_at_provider("nuevo@example.com"));
    standins::FaultSpec refusal;
    refusal.method = "PUT";
    refusal.path = "/auth/v1/user";
    refusal.status = 422;
    refusal.body = R"({"error_code":"weak_password","msg":"Password should be at least 6 characters"})";
    standins->add_fault(refusal);
    EXPECT_EQ(unlock("x", "X").error(),
              map_backend_error(HttpResponse{422, refusal.body}, "configurar vault OAuth").text());
    EXPECT_EQ(unlock("x", "X").error(), kNoPending);
    EXPECT_TRUE(state->lock()->is_locked());
}

TEST_F(OAuthSignInTest, AVerifiedSecondFactorIsAnsweredInsteadOfASyncPass) {
    create_account("ana@example.com");
    ASSERT_TRUE(sign_in_at_provider("ana@example.com"));
    standins::FaultSpec user;
    user.method = "GET";
    user.path = "/auth/v1/user";
    user.status = 200;
    user.body = R"({"id":"x","factors":[{"id":"f-new","status":"unverified"},{"id":"f-1","status":"verified"}]})";
    standins->add_fault(user);
    auto opened = unlock(kMasterPassword);
    ASSERT_TRUE(opened) << opened.error();
    EXPECT_EQ(*opened, "f-1");
    EXPECT_EQ(sync_passes.load(), 0);
    // Nothing of the account is open before the factor is verified.
    EXPECT_TRUE(state->lock()->is_locked());
    EXPECT_FALSE(state->lock()->session().has_value());
}

}  // namespace
}  // namespace tolvarium::testing
