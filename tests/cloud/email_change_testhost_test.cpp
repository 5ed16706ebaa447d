// The e-mail change through the testhost's dispatcher against the stand-ins: at every moment of
// the move the account signs in with a password, on the device that asked for it and on fresh
// ones, whatever master-password change happens meanwhile; the entries stay readable.

#include <gtest/gtest.h>

#include <thread>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kOld = "ana@example.com";
constexpr const char* kNew = "ana.nueva@example.com";
constexpr const char* kWrong = "Email o contraseña incorrectos.";
constexpr const char* kEmailChangeNeedsCurrentKeyText =
    "La contraseña maestra se cambió en otro dispositivo: desbloquea con la contraseña maestra actual antes de "
    "confirmar el email";

class EmailChangeAcrossDevices : public DevicesOfOneAccount {
protected:
    // Most of these follow the move itself across devices, confirmed by the new address alone
    // (the service's secure change turned off); BothAddressesConfirm... keeps the default.
    void SetUp() override {
        DevicesOfOneAccount::SetUp();
        ASSERT_EQ(standins->configure({{"secure_email_change", false}}), "");
    }
    // A device in a fresh folder that signs in with the address and master password, and what
    // cloud_login answered.
    json fresh_sign_in(const std::string& address, const std::string& master) {
        const auto device = start_device("fresh device", false);
        return device->call("cloud_login", {{"email", address}, {"password", master}});
    }
    // The same, the sign-in expected to work: the device then reads the entries the account synced.
    std::map<std::string, std::string> entries_on_fresh_device(const std::string& address, const std::string& master) {
        const auto device = start_device("fresh device", false);
        EXPECT_EQ(device->call("cloud_login", {{"email", address}, {"password", master}}), ok(nullptr)) << address;
        return device->view();
    }
    void request(const TestHostDevice& device, const std::string& master) {
        ASSERT_EQ(device.call("cloud_change_email", {{"newEmail", " Ana.Nueva@Example.com "}, {"currentPassword", master}}),
                  ok(nullptr));
    }
    // A and B, two devices of a new account at `email`, with `entries` added on A and synced to
    // both.
    struct TwoDevices {
        std::unique_ptr<TestHostDevice> a;
        std::unique_ptr<TestHostDevice> b;
    };
    TwoDevices two_devices(const std::string& email, const std::string& suffix,
                           const std::map<std::string, std::string>& entries) {
        create_account(email);
        TwoDevices devices{start_device("A" + suffix, false), start_device("B" + suffix, false)};
        devices.a->sign_in(email);
        devices.b->sign_in(email);
        for (const auto& [title, password] : entries) devices.a->add(title, password);
        devices.a->sync();
        devices.b->sync();
        return devices;
    }
    json confirm(const TestHostDevice& device, const std::string& master) {
        return device.call("cloud_confirm_email_change", {{"code", standins->latest_code(kNew)}, {"currentPassword", master}});
    }
};

TEST_F(EmailChangeAcrossDevices, TheOldAddressSignsInUntilTheCodeAndTheNewOneAfter) {
    const auto device = start_device("A");
    device->add("Banco", "b4nco");
    device->sync();
    request(*device, kMasterPassword);

    EXPECT_EQ(fresh_sign_in(kOld, kMasterPassword), ok(nullptr)) << "before the code, the old address";
    EXPECT_EQ(fresh_sign_in(kNew, kMasterPassword), failed(kWrong)) << "before the code, not the new one";
    device->call("vault_lock");
    EXPECT_EQ(device->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));

    EXPECT_EQ(confirm(*device, kMasterPassword), ok(kNew));
    EXPECT_EQ(device->call("vault_get_stored_session_info"), ok(kNew));
    const std::map<std::string, std::string> synced = {{"Banco", "b4nco"}};
    EXPECT_EQ(entries_on_fresh_device(kNew, kMasterPassword), synced) << "after the code, the new address";
    EXPECT_EQ(fresh_sign_in(kOld, kMasterPassword), failed(kWrong));

    device->call("vault_lock");
    EXPECT_EQ(device->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
    EXPECT_EQ(device->view(), synced);
    ASSERT_EQ(device->call("cloud_logout"), ok(nullptr));
    device->sign_in(kNew);
    EXPECT_EQ(device->view(), synced) << "this device signs in again with the new address";
}

// As the service asks by default, the current address confirms too, before or after the new one:
// the first code is taken and the answer says which address is still to confirm; the account
// keeps signing in with the old address until the second.
TEST_F(EmailChangeAcrossDevices, BothAddressesConfirmInEitherOrderBeforeTheAccountMoves) {
    ASSERT_EQ(standins->configure({{"secure_email_change", true}}), "");
    struct Case {
        const char* what;
        bool new_first;
        const char* pending_text;
    };
    const Case cases[] = {
        {"the new address first", true,
         "El cambio aún no está confirmado: confirma también el mensaje enviado a tu email actual y vuelve a pulsar "
         "Confirmar."},
        {"the current address first", false,
         "El cambio aún no está confirmado: escribe también el código enviado al nuevo email y vuelve a pulsar "
         "Confirmar."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string email = c.new_first ? "both1@example.com" : "both2@example.com";
        const std::string moved = c.new_first ? "both1.new@example.com" : "both2.new@example.com";
        const auto [a, b] = two_devices(email, c.new_first ? "1" : "2", {{"Banco", "b4nco"}});
        ASSERT_EQ(a->call("cloud_change_email", {{"newEmail", moved}, {"currentPassword", kMasterPassword}}), ok(nullptr));
        const std::string new_code = standins->latest_code(moved);
        const std::string current_code = standins->latest_code(email);
        ASSERT_FALSE(current_code.empty()) << "the current address was mailed a code too";
        const auto type_code = [&](const std::string& code) {
            return a->call("cloud_confirm_email_change", {{"code", code}, {"currentPassword", kMasterPassword}});
        };

        EXPECT_EQ(type_code(c.new_first ? new_code : current_code), failed(c.pending_text));
        EXPECT_EQ(a->call("vault_get_stored_session_info"), ok(email));
        EXPECT_EQ(fresh_sign_in(email, kMasterPassword), ok(nullptr)) << "one confirmation of two moves nothing";
        EXPECT_EQ(fresh_sign_in(moved, kMasterPassword), failed(kWrong));

        EXPECT_EQ(type_code(c.new_first ? current_code : new_code), ok(moved));
        EXPECT_EQ(a->call("vault_get_stored_session_info"), ok(moved));
        EXPECT_EQ(entries_on_fresh_device(moved, kMasterPassword), (std::map<std::string, std::string>{{"Banco", "b4nco"}}));
        EXPECT_EQ(fresh_sign_in(email, kMasterPassword), failed(kWrong));
    }
}

// An e-mail change on A and a master-password change on B, in both orders, the code typed on A:
// afterwards a fresh device signs in with the new address and the current password and reads every
// entry. A, still under the old key when the code comes, is told to unlock with the current
// password first (it would otherwise set the old one, salted with the new address, over the new
// key); B, which has not yet seen the confirmed new address, salts the password with the
// address the backend holds.
TEST_F(EmailChangeAcrossDevices, AnEmailChangeAndAPasswordChangeOnTwoDevicesNeverUndoEachOther) {
    const std::string changed = "clave cambiada en b";
    for (const bool code_first : {false, true}) {
        SCOPED_TRACE(code_first ? "the code, then the password change" : "the password change, then the code");
        const std::string email = code_first ? "order1@example.com" : "order2@example.com";
        const std::string moved = code_first ? "order1.new@example.com" : "order2.new@example.com";
        const auto [a, b] = two_devices(email, code_first ? "1" : "2", {{"Banco", "b4nco"}});
        ASSERT_EQ(a->call("cloud_change_email", {{"newEmail", moved}, {"currentPassword", kMasterPassword}}),
                  ok(nullptr));
        const auto type_code = [&](const std::string& master) {
            return a->call("cloud_confirm_email_change",
                           {{"code", standins->latest_code(moved)}, {"currentPassword", master}});
        };
        if (code_first) {
            ASSERT_EQ(type_code(kMasterPassword), ok(moved));
            ASSERT_EQ(b->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", changed}}),
                      ok(nullptr));
        } else {
            ASSERT_EQ(b->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", changed}}),
                      ok(nullptr));
            EXPECT_EQ(type_code(kMasterPassword), failed(kEmailChangeNeedsCurrentKeyText));
            a->call("vault_lock");
            ASSERT_EQ(a->call("vault_restore_session", {{"password", changed}}), ok(nullptr));
            EXPECT_EQ(type_code(changed), ok(moved));
        }
        const std::map<std::string, std::string> synced = {{"Banco", "b4nco"}};
        EXPECT_EQ(entries_on_fresh_device(moved, changed), synced);
        EXPECT_EQ(fresh_sign_in(email, changed), failed(kWrong)) << "only one address signs in";
        EXPECT_EQ(fresh_sign_in(moved, kMasterPassword), failed(kWrong)) << "only the current password signs in";
    }
}

// The same two changes with A (typing the code) or B (changing the password) killed while one
// request of its flow is held: sent and refused, or handled with its reply lost. The killed device
// starts again and opens with the password that now opens it, and the flows are taken up again
// as a person would; then a fresh device signs in with one address and the current password and
// reads every entry, and no other pair signs in.
TEST_F(EmailChangeAcrossDevices, AKillAtAnyStepOfEitherChangeLeavesOneAddressAndOnePasswordThatSignIn) {
    struct KillPoint {
        const char* name;
        bool in_email_flow;  // else in the master-password change
        const char* method;
        const char* path;
        std::optional<int> status;  // none: handled for real, the reply lost
        bool password_changed;      // whether the killed change moved the account's key
    };
    const KillPoint points[] = {
        {"the code sent, refused", true, "POST", "/auth/v1/verify", 503, false},
        {"the code verified, its reply lost", true, "POST", "/auth/v1/verify", std::nullopt, false},
        {"the password under the new address refused", true, "PUT", "/auth/v1/user", 503, false},
        {"the password under the new address set, its reply lost", true, "PUT", "/auth/v1/user", std::nullopt, false},
        {"the new key's publication refused", false, "POST", "/rest/v1/rpc/publish_vault_key_check", 503, false},
        {"the new key published, its reply lost", false, "POST", "/rest/v1/rpc/publish_vault_key_check", std::nullopt,
         true},
        {"the new account password refused", false, "PUT", "/auth/v1/user", 503, true},
        {"the new account password set, its reply lost", false, "PUT", "/auth/v1/user", std::nullopt, true},
    };
    const std::string changed = "clave cambiada en b";
    const std::map<std::string, std::string> synced = {{"Banco", "b4nco"}, {"Correo", "c0rreo"}};
    for (const KillPoint& point : points) {
        SCOPED_TRACE(point.name);
        const std::string n = std::to_string(&point - points);
        const std::string email = "kill" + n + "@example.com";
        const std::string moved = "kill" + n + ".new@example.com";
        const auto [a, b] = two_devices(email, n, synced);
        ASSERT_EQ(a->call("cloud_change_email", {{"newEmail", moved}, {"currentPassword", kMasterPassword}}),
                  ok(nullptr));
        const auto type_code = [&](const std::string& master) {
            return a->call("cloud_confirm_email_change",
                           {{"code", standins->latest_code(moved)}, {"currentPassword", master}});
        };
        const auto change_on_b = [&] {
            return b->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", changed}});
        };

        TestHostDevice& killed = point.in_email_flow ? *a : *b;
        standins->clear_requests();
        const int fault = standins->add_fault({.method = point.method, .path = point.path, .status = point.status,
                                               .delay = std::chrono::milliseconds(1500), .times = 1});
        std::thread cut_short([&] { (void)(point.in_email_flow ? type_code(kMasterPassword) : change_on_b()); });
        EXPECT_TRUE(eventually([&] { return !standins->requests_to(point.method, point.path).empty(); }));
        killed.host.kill_hard();
        cut_short.join();
        // What the backend does with a request whose sender is gone happens all the same.
        EXPECT_TRUE(eventually([&] { return standins->requests_to(point.method, point.path).front().status != 0; }));
        standins->remove_fault(fault);
        killed.host.restart();
        ASSERT_TRUE(killed.ready()) << killed.host.ready_line();

        if (point.in_email_flow) {
            ASSERT_EQ(a->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
            EXPECT_EQ(type_code(kMasterPassword), ok(moved)) << "the confirmation taken up again";
            ASSERT_EQ(change_on_b(), ok(nullptr));
        } else {
            const std::string opens = point.password_changed ? changed : kMasterPassword;
            ASSERT_EQ(b->call("vault_restore_session", {{"password", opens}}), ok(nullptr));
            if (!point.password_changed) ASSERT_EQ(change_on_b(), ok(nullptr));
            a->call("vault_lock");
            ASSERT_EQ(a->call("vault_restore_session", {{"password", changed}}), ok(nullptr));
            EXPECT_EQ(type_code(changed), ok(moved));
        }
        EXPECT_EQ(entries_on_fresh_device(moved, changed), synced);
        EXPECT_EQ(fresh_sign_in(email, changed), failed(kWrong)) << "only one address signs in";
        EXPECT_EQ(fresh_sign_in(moved, kMasterPassword), failed(kWrong)) << "only the current password signs in";
        if (HasFailure()) break;
    }
}

TEST_F(EmailChangeAcrossDevices, MasterPasswordChangesBeforeAndAfterTheCodeKeepTheSignIn) {
    const std::string second = "segunda clave maestra";
    const std::string third = "tercera clave maestra";
    const auto device = start_device("A");
    device->add("Banco", "b4nco");
    device->sync();
    request(*device, kMasterPassword);

    ASSERT_EQ(device->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", second}}), ok(nullptr));
    const std::map<std::string, std::string> synced = {{"Banco", "b4nco"}};
    EXPECT_EQ(entries_on_fresh_device(kOld, second), synced) << "the change waits: old address, changed password";

    EXPECT_EQ(confirm(*device, kMasterPassword), failed("Contraseña actual incorrecta"));
    EXPECT_EQ(confirm(*device, second), ok(kNew));
    EXPECT_EQ(entries_on_fresh_device(kNew, second), synced);

    // After the move this device's password change salts with the new address.
    ASSERT_EQ(device->call("vault_change_password", {{"oldPassword", second}, {"newPassword", third}}), ok(nullptr));
    EXPECT_EQ(entries_on_fresh_device(kNew, third), synced);
}

TEST_F(EmailChangeAcrossDevices, AConfirmationCutOffAfterTheCodeIsFinishedByTheNextOne) {
    const auto device = start_device("A");
    request(*device, kMasterPassword);
    const std::string code = standins->latest_code(kNew);
    const std::string wrong = code == "000000" ? "111111" : "000000";
    EXPECT_EQ(device->call("cloud_confirm_email_change", {{"code", wrong}, {"currentPassword", kMasterPassword}}),
              failed("Error en verificación del código: Token has expired or is invalid"));
    EXPECT_EQ(fresh_sign_in(kOld, kMasterPassword), ok(nullptr)) << "a wrong code changes nothing";

    // The code moves the account, then the new password is lost on its way.
    standins::FaultSpec cut;
    cut.method = "PUT";
    cut.path = "/auth/v1/user";
    cut.status = 503;
    cut.times = 1;
    standins->add_fault(cut);
    EXPECT_EQ(device->call("cloud_confirm_email_change", {{"code", code}, {"currentPassword", kMasterPassword}}),
              failed("Error del servidor (503) en actualización de contraseña. Inténtalo de nuevo."));
    EXPECT_EQ(device->call("vault_get_stored_session_info"), ok(kOld));

    // The code is spent; the next confirmation finds the move done and sets the password.
    EXPECT_EQ(device->call("cloud_confirm_email_change", {{"code", code}, {"currentPassword", kMasterPassword}}), ok(kNew));
    EXPECT_EQ(device->call("vault_get_stored_session_info"), ok(kNew));
    EXPECT_EQ(fresh_sign_in(kNew, kMasterPassword), ok(nullptr));
    EXPECT_EQ(device->call("cloud_confirm_email_change", {{"code", code}, {"currentPassword", kMasterPassword}}),
              failed("No hay ningún cambio de email pendiente. Solicítalo de nuevo."));
}

}  // namespace
}  // namespace tolvarium::testing
