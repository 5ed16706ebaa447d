#include <gtest/gtest.h>

#include "bound_app_fixture.hpp"
#include "cloud/account/account.hpp"
#include "helpers/fake_backend.hpp"
#include "helpers/vault_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

class VaultBindingsTest : public BoundAppTest {};

// Set-up, a password change, lock and unlock with the old and the new password, all by name:
// five key derivations in all, so the whole life of the master password is one test.
TEST_F(VaultBindingsTest, MasterPasswordLifecycleByName) {
    EXPECT_EQ(call("vault_is_initialized").value, json(false));
    EXPECT_EQ(call("vault_is_locked").value, json(true));

    Reply setup = call("vault_setup", {{"password", "primera clave"}});
    ASSERT_TRUE(setup.ok) << setup.error();
    EXPECT_EQ(setup.value, json(nullptr));
    EXPECT_EQ(call("vault_is_initialized").value, json(true));
    EXPECT_EQ(call("vault_is_locked").value, json(false));
    EXPECT_EQ(call("vault_setup", {{"password", "otra"}}).error(), "El vault ya está inicializado");

    json entry = {{"title", "Correo"}, {"username", "ana"}, {"password", "clave-del-correo"},
                  {"url", "https://mail.example"}, {"notes", ""}, {"category", "General"}};
    Reply added = call("add_entry", {{"entry", entry}});
    ASSERT_TRUE(added.ok) << added.error();
    const json id = added.value;

    Reply changed = call("vault_change_password", {{"oldPassword", "primera clave"}, {"newPassword", "segunda clave"}});
    ASSERT_TRUE(changed.ok) << changed.error();
    EXPECT_EQ(changed.value, json(nullptr));

    EXPECT_EQ(call("vault_lock").value, json(nullptr));
    EXPECT_EQ(call("vault_is_locked").value, json(true));
    EXPECT_EQ(call("get_password", {{"id", id}}).error(), "El vault está bloqueado");
    EXPECT_EQ(call("get_entries").error(), "El vault está bloqueado");

    Reply old_password = call("vault_unlock", {{"password", "primera clave"}});
    ASSERT_TRUE(old_password.ok) << old_password.error();
    EXPECT_EQ(old_password.value, json(false));
    EXPECT_EQ(call("vault_is_locked").value, json(true));

    Reply new_password = call("vault_unlock", {{"password", "segunda clave"}});
    ASSERT_TRUE(new_password.ok) << new_password.error();
    EXPECT_EQ(new_password.value, json(true));
    EXPECT_EQ(call("vault_is_locked").value, json(false));
    EXPECT_EQ(call("get_password", {{"id", id}}).value, json("clave-del-correo"));
    Reply listed = call("get_entries");
    ASSERT_EQ(listed.value.size(), 1u);
    EXPECT_EQ(listed.value[0]["title"], "Correo");

    Reply log = call("get_access_log");
    ASSERT_TRUE(log.ok) << log.error();
    ASSERT_GE(log.value.size(), 2u);
    EXPECT_EQ(log.value[0]["event_type"], "unlock_ok");
    EXPECT_EQ(log.value[1]["event_type"], "unlock_fail");
    EXPECT_EQ(call("get_access_log", {{"limit", 1}}).value.size(), 1u);
}

TEST_F(VaultBindingsTest, PasswordChangeOfAnAccountVaultWhoseSessionCannotBeRenewedChangesNothing) {
    // Nothing listens there: the session's token cannot be renewed.
    ScopedEnv offline("TOLVARIUM_SUPABASE_URL", "http://127.0.0.1:1");
    {
        auto vault = shared->lock();
        ASSERT_TRUE(vault->set_setting("verifier", "v0"));
        vault->install_key(test_key());
        vault->set_session(CloudSession{"", "refresh", "user-1", "ana@example.com", ""});
    }
    Reply changed = call("vault_change_password", {{"oldPassword", "a"}, {"newPassword", "b"}});
    EXPECT_EQ(changed.error(), "Sin conexión. Comprueba tu internet e inténtalo de nuevo.");
    auto vault = shared->lock();
    EXPECT_EQ(vault->get_setting("verifier"), std::optional<std::string>("v0"));
}

TEST_F(VaultBindingsTest, PasswordChangeAsksTheBackendTheVaultStateWasGiven) {
    // An access token to renew, which the state's own backend refuses: the change ends there.
    auto backend = std::make_shared<FakeBackend>();
    account_of(*shared).backend = backend;
    {
        auto vault = shared->lock();
        vault->install_key(test_key());
        vault->set_session(CloudSession{"", "refresh", "user-1", "ana@example.com", ""});
    }
    Reply changed = call("vault_change_password", {{"oldPassword", "a"}, {"newPassword", "b"}});
    EXPECT_EQ(changed.error(), "Tu sesión cloud ha caducado. Inicia sesión de nuevo.");
    EXPECT_EQ(backend->requests(), std::vector<std::string>{"refresh_grant"});
}

TEST_F(VaultBindingsTest, SettingsReadAndWriteByNameWithTheSecretKeysRefused) {
    EXPECT_EQ(call("vault_get_setting", {{"key", "ui_theme"}}).value, json(nullptr));
    EXPECT_EQ(call("vault_set_setting", {{"key", "ui_theme"}, {"value", "dark"}}).value, json(nullptr));
    EXPECT_EQ(call("vault_get_setting", {{"key", "ui_theme"}}).value, json("dark"));

    EXPECT_EQ(call("vault_set_setting", {{"key", "salt"}, {"value", "x"}}).error(),
              "El ajuste salt está protegido y no se puede modificar");
    EXPECT_TRUE(call("get_extension_token").ok);
    EXPECT_EQ(call("vault_get_setting", {{"key", "extension_token"}}).error(),
              "El ajuste extension_token es confidencial y no se puede leer");
}

TEST_F(VaultBindingsTest, AccessLogListsAndClearsByName) {
    EXPECT_EQ(call("get_access_log").value, json::array());
    ASSERT_TRUE(call("reset_extension_token").ok);
    Reply log = call("get_access_log", {{"limit", nullptr}});
    ASSERT_EQ(log.value.size(), 1u);
    EXPECT_EQ(log.value[0]["event_type"], "ext_token_reset");
    EXPECT_EQ(log.value[0]["detail"], "");

    EXPECT_EQ(call("clear_access_log").value, json(nullptr));
    EXPECT_EQ(call("get_access_log").value, json::array());
}

TEST_F(VaultBindingsTest, ResetByNameDropsEntriesSettingsAndKey) {
    unlock_with_test_key();
    seed_login("Correo", "clave");
    ASSERT_TRUE(call("vault_set_setting", {{"key", "ui_theme"}, {"value", "dark"}}).ok);

    EXPECT_EQ(call("vault_reset").value, json(nullptr));
    EXPECT_EQ(call("vault_is_locked").value, json(true));
    EXPECT_EQ(call("vault_get_setting", {{"key", "ui_theme"}}).value, json(nullptr));
    auto vault = shared->lock();
    vault->install_key(test_key());
    EXPECT_TRUE(vault->list_active_entries()->empty());
}

}  // namespace
}  // namespace tolvarium::testing
