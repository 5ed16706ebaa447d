// Automatic backups are a way back: a file written by one device of an account restores on
// another device of that account without any password, and a file written before a change of the
// master password restores when the old password is typed. Each device is a testhost with a data
// folder of its own, driven through its commands against the stand-ins.

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "testhost_fixture.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

const std::string kWrongKey = "Contraseña de backup incorrecta o backup corrupto";

class AutomaticBackupBetweenDevices : public DevicesOfOneAccount {
protected:
    // Writes an automatic backup on `device` into the test's folder and answers its text.
    std::string backup_now(const TestHostDevice& device) {
        EXPECT_EQ(device.call("set_auto_backup_config",
                              {{"enabled", false}, {"intervalHours", 24}, {"dir", backups.path().string()}, {"preferredHour", -1}}),
                  ok(nullptr));
        const json path = device.value_of("auto_backup_now");
        EXPECT_TRUE(path.is_string()) << device.call("auto_backup_now");
        if (!path.is_string()) return "";
        std::ifstream in(path.get<std::string>());
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // Title -> password of the device's live entries (duplicates collapse: the test counts them apart).
    static std::map<std::string, std::string> passwords(const TestHostDevice& device) {
        std::map<std::string, std::string> out;
        for (const json& entry : device.value_of("get_entries")) {
            out[entry["title"]] = device.value_of("get_password", {{"id", entry["id"]}}).get<std::string>();
        }
        return out;
    }

    TempDir backups;
};

TEST_F(AutomaticBackupBetweenDevices, ABackupOfOneDeviceRestoresOnAnotherOfTheSameAccount) {
    auto a = start_device("a");
    auto b = start_device("b");
    ASSERT_TRUE(a->ready() && b->ready());
    a->add("correo", "pw-correo");
    a->add("banco", "pw-banco");
    const std::string text = backup_now(*a);
    ASSERT_TRUE(text.starts_with("TVBK.2.")) << text.substr(0, 20);

    // Nothing to type: b holds the same vault key.
    EXPECT_EQ(b->call("import_encrypted_backup", {{"content", text}, {"backupPassword", ""}}), ok({{"added", 2}, {"left_out", 0}, {"already_present", 0}}));
    const auto restored = passwords(*b);
    EXPECT_EQ(restored.at("correo"), "pw-correo");
    EXPECT_EQ(restored.at("banco"), "pw-banco");

    // Another account's vault cannot open it, typed password or not.
    create_account("eva@example.com", "la maestra de eva");
    auto other = start_device("other", false);
    other->sign_in("eva@example.com", "la maestra de eva");
    for (const std::string typed : {"", "clave de otra"}) {
        EXPECT_EQ(other->call("import_encrypted_backup", {{"content", text}, {"backupPassword", typed}}), failed(kWrongKey));
    }
    EXPECT_TRUE(other->value_of("get_entries").empty());
}

TEST_F(AutomaticBackupBetweenDevices, ABackupFromBeforeAPasswordChangeRestoresWithTheOldPassword) {
    auto a = start_device("a");
    ASSERT_TRUE(a->ready());
    a->add("correo", "pw-correo");
    const std::string before_change = backup_now(*a);
    ASSERT_TRUE(before_change.starts_with("TVBK.2."));
    ASSERT_EQ(a->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra clave larga"}}),
              ok(nullptr));

    struct Case {
        std::string typed;
        json answer;
    };
    // Opened, it finds the entry it holds: nothing to add.
    const Case cases[] = {
        {"", failed(kWrongKey)},
        {"otra clave larga", failed(kWrongKey)},
        {kMasterPassword, ok({{"added", 0}, {"left_out", 0}, {"already_present", 1}})},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(a->call("import_encrypted_backup", {{"content", before_change}, {"backupPassword", c.typed}}), c.answer)
            << "typed: " << c.typed;
    }
    EXPECT_EQ(a->value_of("get_entries").size(), 1u);
    EXPECT_EQ(passwords(*a).at("correo"), "pw-correo");
}

// The point of restoring an automatic backup is a device of the same account, which holds its
// entries already: restoring changes nothing there, brings back what was deleted since, and never
// doubles anything, on that device or, through the sync, on the others.
TEST_F(AutomaticBackupBetweenDevices, RestoringOnDevicesThatHoldTheEntriesKeepsNineEntriesNine) {
    auto a = start_device("a");
    auto b = start_device("b");
    ASSERT_TRUE(a->ready() && b->ready());
    for (int i = 0; i < 9; ++i) a->add("entrada " + std::to_string(i), "pw-" + std::to_string(i));
    a->sync();
    b->sync();
    const auto nine = a->view();
    ASSERT_EQ(nine.size(), 9u);
    ASSERT_EQ(b->view(), nine);
    const std::string text = backup_now(*a);

    for (const auto* device : {b.get(), a.get()}) {
        EXPECT_EQ(device->call("import_encrypted_backup", {{"content", text}, {"backupPassword", ""}}), ok({{"added", 0}, {"left_out", 0}, {"already_present", 9}}))
            << device->name;
    }
    a->sync();
    b->sync();
    a->sync();
    EXPECT_EQ(a->view(), nine);
    EXPECT_EQ(b->view(), nine);
    EXPECT_EQ(remote_rows().size(), 9u);

    // Deleted on one device and gone everywhere; restored on the other, back everywhere, once.
    a->trash("entrada 3");
    a->purge("entrada 3");
    a->sync();
    b->sync();
    ASSERT_NE(b->view(), nine);
    EXPECT_EQ(b->call("import_encrypted_backup", {{"content", text}, {"backupPassword", ""}}), ok({{"added", 1}, {"left_out", 0}, {"already_present", 8}}));
    b->sync();
    a->sync();
    EXPECT_EQ(a->view(), nine);
    EXPECT_EQ(b->view(), nine);
    EXPECT_EQ(remote_rows().size(), 9u);
}

}  // namespace
}  // namespace tolvarium::testing
