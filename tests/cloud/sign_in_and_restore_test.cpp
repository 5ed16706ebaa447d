#include <gtest/gtest.h>

#include <algorithm>

#include <atomic>
#include <future>
#include <vector>

#include "cloud/auth/password_sign_in.hpp"
#include "cloud/auth/session_restore.hpp"
#include "cloud/account/account.hpp"
#include "cloud/auth/sign_out.hpp"
#include "cloud/auth/pending_second_factor.hpp"
#include "cloud_fixture.hpp"
#include "commands/vault_commands.hpp"
#include "support/http/percent_encoding.hpp"

namespace tolvarium::testing {
namespace {

using namespace std::chrono_literals;

class SignInTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_of(*state).sync_pass = [this](const BackendApi&, SharedVault&, const std::string& token, const std::string& user,
                             std::optional<RemoteListing> early) {
            ++sync_passes;
            last_sync_user = user;
            handed_a_listing = early.has_value();
            (void)token;
        };
    }

    void lock() { commands::vault_lock(*state); }
    bool locked() {
        auto vault = state->lock();
        return vault->is_locked();
    }
    SyncStatus sync_status() {
        auto vault = state->lock();
        return vault->sync_status();
    }

    std::atomic<int> sync_passes{0};
    std::string last_sync_user;
    bool handed_a_listing = false;
};

TEST_F(SignInTest, PasswordSignInOpensTheAccountsOwnFile) {
    const std::string id = create_account("ana@example.com");
    auto signed_in = sign_in_by_password(*state, "  Ana@Example.COM ", kMasterPassword);
    ASSERT_TRUE(signed_in) << signed_in.error();
    EXPECT_EQ(*signed_in, std::nullopt);
    EXPECT_EQ(sync_passes.load(), 1);
    EXPECT_EQ(last_sync_user, id);

    auto grant = standins->requests_to("POST", "/auth/v1/token");
    ASSERT_EQ(grant.size(), 1u);
    EXPECT_EQ(nlohmann::json::parse(grant[0].body)["email"], "ana@example.com");

    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), id);
    const std::string file = "vault-" + id + ".db";
    EXPECT_EQ(setting_in(file, "cloud_email"), "ana@example.com");
    EXPECT_EQ(setting_in(file, "cloud_enc_salt"), kAccountSalt);
    EXPECT_EQ(setting_in(file, "cloud_user_id"), id);
    EXPECT_NE(setting_in(file, "cloud_refresh_token"), "");
    EXPECT_NE(setting_in(file, "verifier"), "");
    EXPECT_NE(setting_in(file, "salt"), "");
    EXPECT_FALSE(locked());
    EXPECT_EQ(sync_status(), (SyncStatus{SyncState::Syncing, std::nullopt, std::nullopt}));
}

TEST_F(SignInTest, TheSaltComesFromTheProfileRowWhenTheMetadataHasNone) {
    const std::string id = create_account("ana@example.com", kMasterPassword, "");
    EXPECT_EQ(sign_in_by_password(*state, "ana@example.com", kMasterPassword).error(),
              "No se pudo obtener la clave de cifrado. Contacta con soporte.");
    EXPECT_TRUE(locked());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "") << "nothing local changes before the salt is known";

    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", id}, {"enc_salt", kAccountSalt}, {"display_name", "Ana"}}));
    ASSERT_TRUE(sign_in_by_password(*state, "ana@example.com", kMasterPassword));
    EXPECT_EQ(setting_in("vault-" + id + ".db", "cloud_enc_salt"), kAccountSalt);
    auto profile = standins->requests_to("GET", "/rest/v1/user_profiles");
    const std::string salt_query = "id=eq." + percent_encode(id) + "&select=enc_salt&limit=1";
    EXPECT_TRUE(std::any_of(profile.begin(), profile.end(), [&](const auto& read) { return read.query == salt_query; }))
        << "the salt is read from the account's own profile row";
}

TEST_F(SignInTest, AnAccountIdThatIsNotAPlainIdentifierNeverNamesAFile) {
    // A backend (or a man in the middle) answering a path as the account id.
    standins::FaultSpec forged;
    forged.path = "/auth/v1/token";
    forged.query_contains = "grant_type=password";
    forged.status = 200;
    forged.body = nlohmann::json{{"access_token", "a"},
                                 {"refresh_token", "r"},
                                 {"user", {{"id", "../../evil"}, {"email", "ana@example.com"},
                                           {"user_metadata", {{"enc_salt", kAccountSalt}}}}}}
                      .dump();
    standins->add_fault(forged);
    standins::FaultSpec no_factors;  // the forged token lists no factor either
    no_factors.method = "GET";
    no_factors.path = "/auth/v1/user";
    no_factors.status = 200;
    no_factors.body = R"({"id":"../../evil"})";
    standins->add_fault(no_factors);
    auto refused = sign_in_by_password(*state, "ana@example.com", kMasterPassword);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Ruta de base de datos inválida");
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "");
    EXPECT_TRUE(locked());
}

TEST_F(SignInTest, AWrongMasterPasswordLeavesTheOpenVaultAsItWas) {
    create_account("ana@example.com");
    EXPECT_EQ(sign_in_by_password(*state, "ana@example.com", "wrong").error(), "Email o contraseña incorrectos.");
    EXPECT_TRUE(locked());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "");
}

TEST_F(SignInTest, RestoreWithTheRightPasswordUnlocksAndSyncs) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    lock();
    sync_passes = 0;
    auto restored = restore_session(*state, kMasterPassword);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, std::nullopt);
    EXPECT_FALSE(locked());
    EXPECT_EQ(sync_passes.load(), 1);
    auto vault = state->lock();
    EXPECT_EQ(vault->failed_attempts(), 0u);
    ASSERT_TRUE(vault->session());
    EXPECT_FALSE(vault->session()->access_token.empty());
}

TEST_F(SignInTest, RestoreOfflineOpensTheLocalDataWithoutTouchingTheStoredSession) {
    const std::string id = create_account("ana@example.com");
    sign_in("ana@example.com");
    lock();
    const std::string stored = setting_in("vault-" + id + ".db", "cloud_refresh_token");
    take_backend_offline();
    sync_passes = 0;

    EXPECT_EQ(restore_session(*state, "wrong").error(), "Contraseña incorrecta") << "the backend cannot confirm it";
    auto restored = restore_session(*state, kMasterPassword);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_FALSE(locked());
    EXPECT_EQ(sync_passes.load(), 0);
    EXPECT_EQ(sync_status(),
              (SyncStatus{SyncState::Idle, std::nullopt, "Sin conexión — los datos locales están disponibles"}));
    EXPECT_EQ(setting_in("vault-" + id + ".db", "cloud_refresh_token"), stored);
}

TEST_F(SignInTest, RestoreWithARefusedRefreshTokenDeletesTheStoredSession) {
    const std::string id = create_account("ana@example.com");
    sign_in("ana@example.com");
    lock();
    standins->add_fault(refresh_refusal(400, kInvalidGrant));

    EXPECT_EQ(restore_session(*state, kMasterPassword).error(), "Tu sesión cloud ha caducado. Inicia sesión de nuevo.");
    EXPECT_TRUE(locked());
    for (const char* key : {"cloud_refresh_token", "cloud_user_id", "cloud_email", "cloud_enc_salt"}) {
        EXPECT_EQ(setting_in("vault-" + id + ".db", key), "") << key;
    }
    EXPECT_EQ(restore_session(*state, kMasterPassword).error(), "No hay sesión guardada");
}

TEST_F(SignInTest, ParallelWrongPasswordsAllCountTowardTheBackOff) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    lock();
    {
        auto vault = state->lock();
        vault->set_backoff(2, vault->locked_until());  // the next failure blocks for 5 s
    }
    std::vector<std::future<std::expected<std::optional<std::string>, std::string>>> attempts;
    for (int i = 0; i < 4; ++i) {
        attempts.push_back(std::async(std::launch::async, [&] { return restore_session(*state, "wrong"); }));
    }
    int wrong = 0;
    int blocked = 0;
    for (auto& attempt : attempts) {
        auto outcome = attempt.get();
        ASSERT_FALSE(outcome);
        if (outcome.error() == "Contraseña incorrecta") ++wrong;
        if (outcome.error().starts_with("Demasiados intentos fallidos. Espera ")) ++blocked;
    }
    EXPECT_EQ(wrong, 1) << "only one guess may pass a back-off that its own failure sets";
    EXPECT_EQ(blocked, 3);
    auto vault = state->lock();
    EXPECT_EQ(vault->failed_attempts(), 3u);
    EXPECT_TRUE(vault->locked_until().has_value());
}

TEST_F(SignInTest, RestoreNeedsAStoredSession) {
    EXPECT_EQ(restore_session(*state, kMasterPassword).error(), "No hay sesión guardada");
    {
        auto vault = state->lock();
        (void)vault->set_setting("cloud_email", "ana@example.com");
    }
    EXPECT_EQ(restore_session(*state, kMasterPassword).error(), "No hay sesión guardada — vuelve a iniciar sesión");
    auto vault = state->lock();
    EXPECT_EQ(vault->failed_attempts(), 0u);
}

TEST_F(SignInTest, AVerifiedFactorIsHandedOverInsteadOfASyncPass) {
    create_account("ana@example.com");
    sign_in("ana@example.com");
    lock();
    standins::FaultSpec user;
    user.method = "GET";
    user.path = "/auth/v1/user";
    user.status = 200;
    user.body = R"({"id":"x","factors":[{"id":"f-new","status":"unverified"},{"id":"f-1","status":"verified"},
                                        {"id":"f-2","status":"verified"}]})";
    standins->add_fault(user);
    sync_passes = 0;
    auto restored = restore_session(*state, kMasterPassword);
    ASSERT_TRUE(restored) << restored.error();
    EXPECT_EQ(*restored, "f-1");
    EXPECT_EQ(sync_passes.load(), 0);
    EXPECT_EQ(sync_status(), (SyncStatus{SyncState::Idle, std::nullopt, std::nullopt}));
}

// The password sign-in asks for the factor list while it derives the vault key: what that list
// said still decides between the hand-over and the sync pass, and it was asked with the new
// session's token. A list that cannot be read opens nothing; an account with a verified factor
// stays out of the vault until the factor is verified.
TEST_F(SignInTest, PasswordSignInActsOnTheFactorListItFetchedWithTheNewToken) {
    struct Listed {
        const char* name;
        int status;
        const char* body;
        std::expected<std::optional<std::string>, std::string> answer;
    };
    const Listed cases[] = {
        {"verified_after_unverified", 200,
         R"({"id":"x","factors":[{"id":"f-new","status":"unverified"},{"id":"f-1","status":"verified"}]})", "f-1"},
        {"only_unverified", 200, R"({"id":"x","factors":[{"id":"f-new","status":"unverified"}]})", std::nullopt},
        {"refused", 401, R"({"code":401,"msg":"invalid JWT"})",
         std::unexpected(std::string("Error en lista de factores 2FA: invalid JWT"))},
        {"unreadable", 200, R"({"id":"x","factors":{"id":"f-1"}})",
         std::unexpected(std::string("Error del servidor: Lista de factores 2FA ilegible"))},
    };
    create_account("ana@example.com");
    for (const Listed& c : cases) {
        SCOPED_TRACE(c.name);
        lock();
        standins->clear_faults();
        standins->clear_requests();
        standins::FaultSpec user;
        user.method = "GET";
        user.path = "/auth/v1/user";
        user.status = c.status;
        user.body = c.body;
        standins->add_fault(user);
        sync_passes = 0;
        handed_a_listing = false;

        auto signed_in = sign_in_by_password(*state, "ana@example.com", kMasterPassword);
        EXPECT_EQ(signed_in, c.answer);
        const bool opens = c.answer.has_value() && !c.answer->has_value();
        EXPECT_EQ(sync_passes.load(), opens ? 1 : 0);
        EXPECT_EQ(locked(), !opens);

        // The pass's listing travels ahead too, but only when a pass follows: a sign-in that
        // waits for its second factor asks for no rows with its first-step token.
        EXPECT_EQ(standins->requests_to("GET", "/rest/v1/vault_entries").size(), opens ? 1u : 0u);
        EXPECT_EQ(handed_a_listing, opens);

        auto listed = standins->requests_to("GET", "/auth/v1/user");
        ASSERT_EQ(listed.size(), 1u);
        std::optional<CloudSession> asked_with = state->lock()->session();
        if (!opens) asked_with = waiting_second_factor_session(*state);
        if (c.answer.has_value()) {
            ASSERT_TRUE(asked_with);
            EXPECT_EQ(listed[0].header("authorization"), "Bearer " + asked_with->access_token);
        } else {
            EXPECT_FALSE(asked_with) << "nothing waits after a refused list";
        }
        drop_waiting_sign_in(*state);
    }
}

TEST_F(SignInTest, SignOutReturnsToTheDefaultFileAndKeepsTheAccountsFile) {
    const std::string id = create_account("ana@example.com");
    sign_in("ana@example.com");
    {
        auto vault = state->lock();
        ASSERT_TRUE(vault->add_entry(EntryInput{"Correo", "ana", "s3creta", "", "", "General"}));
    }
    sign_out(*state);
    EXPECT_EQ(standins->requests_to("POST", "/auth/v1/logout").size(), 1u);
    EXPECT_TRUE(locked());
    EXPECT_EQ(setting_in("vault.db", "cloud_user_id"), "");
    EXPECT_EQ(setting_in("vault-" + id + ".db", "cloud_email"), "ana@example.com");
    EXPECT_EQ(sync_status(), SyncStatus{});

    // Without a session no request goes out; signing in again finds the entry.
    standins->clear_requests();
    sign_out(*state);
    EXPECT_TRUE(standins->requests_to("POST", "/auth/v1/logout").empty());
    sign_in("ana@example.com");
    auto vault = state->lock();
    auto entries = vault->list_active_entries();
    ASSERT_TRUE(entries);
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(entries->front().title, "Correo");
}

}  // namespace
}  // namespace tolvarium::testing
