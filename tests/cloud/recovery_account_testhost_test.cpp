// The account's recovery codes through the testhost's dispatcher, against the stand-ins, with
// two or three devices: a change of the codes is answered done only once the account holds it, a
// device under an old key makes none, a stranger's guesses cost the owner nothing, the profile's
// old copy goes at the first sign-in, and the count follows what other devices did.

#include <gtest/gtest.h>

#include <httplib.h>
#include <sqlite3.h>

#include <future>

#include "cloud/recovery/recovery_code.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "support/base64.hpp"
#include "testhost_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kOwnerEmail = "ana@example.com";
constexpr const char* kGuessedCode = "AAAA-AAAA-AAAA-AAAA-AAAA-AAAA";

json account_codes_left(std::size_t count, bool pending = false, bool retirement_owed = false, bool renew = false) {
    return ok({{"active", count > 0},
               {"remaining", count},
               {"pending", pending},
               {"renew", renew},
               {"retirement_owed", retirement_owed}});
}

bool refused_with(const json& answer, const std::string& prefix) {
    return answer.value("ok", true) == false && answer.value("error", "").starts_with(prefix);
}

class RecoveryAccountThroughTestHost : public AccountThroughTestHost {
protected:
    void sign_in() { ASSERT_EQ(host->call("cloud_login", {{"email", kOwnerEmail}, {"password", kMasterPassword}}), ok(nullptr)); }

    std::vector<std::string> make_codes() {
        const json generated = host->call("recovery_generate", {{"masterPassword", kMasterPassword}});
        EXPECT_TRUE(generated.value("ok", false)) << generated;
        std::vector<std::string> codes;
        for (const auto& code : generated.value("value", json::array())) codes.push_back(code.get<std::string>());
        return codes;
    }

    // What a fresh device answers for a code, by address: the recovery of a lost password.
    json recover_elsewhere(const std::string& code, const std::string& email = kOwnerEmail) {
        if (!fresh) fresh = std::make_unique<TestHostDevice>("fresh");
        return fresh->call("recovery_unlock_remote", {{"email", email}, {"code", code}});
    }

    int fault_on_store(std::size_t times) {
        return standins->add_fault({.method = "POST", .path = "/rest/v1/rpc/store_recovery_codes", .status = 503,
                                    .body = R"({"message":"upstream unavailable"})", .times = times});
    }

    std::unique_ptr<TestHostDevice> fresh;
};

TEST_F(RecoveryAccountThroughTestHost, NewCodesAreConfirmedOnlyOnceTheAccountStoresThem) {
    sign_in();
    std::vector<std::string> live_sheet = make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));

    for (const std::size_t times : {std::size_t{1}, std::size_t{0}}) {
        SCOPED_TRACE(times == 1 ? "one 503" : "a lasting 503");
        const std::vector<std::string> new_sheet = make_codes();
        const int fault = fault_on_store(times);
        const json refused = host->call("recovery_confirm");
        EXPECT_TRUE(refused_with(refused, "No se pudieron guardar los códigos nuevos en la cuenta: los anteriores siguen "
                                          "funcionando."))
            << refused;
        if (times == 0) EXPECT_TRUE(refused_with(host->call("recovery_confirm"), "No se pudieron guardar"));
        // The new codes wait to be shown and confirmed again; the old sheet still works everywhere.
        EXPECT_EQ(host->call("recovery_status"), account_codes_left(8, /*pending=*/true));
        EXPECT_EQ(host->call("recovery_pending"), ok(new_sheet));
        EXPECT_EQ(recover_elsewhere(new_sheet[0]), failed("Código de recuperación incorrecto"));
        EXPECT_EQ(recover_elsewhere(live_sheet[times]), ok(kMasterPassword));
        standins->remove_fault(fault);

        ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
        EXPECT_EQ(host->call("recovery_status"), account_codes_left(8));
        EXPECT_EQ(recover_elsewhere(new_sheet[3]), ok(kMasterPassword));
        EXPECT_NE(recover_elsewhere(live_sheet[4]).value("error", "").find("ya no sirve"), std::string::npos);
        live_sheet = new_sheet;
    }
}

TEST_F(RecoveryAccountThroughTestHost, ClearedCodesAreGoneHereOnlyOnceTheAccountRetiredThem) {
    sign_in();
    const std::vector<std::string> sheet = make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));

    const int lasting = fault_on_store(0);
    const json refused = host->call("recovery_clear");
    EXPECT_TRUE(refused_with(refused, "No se pudieron anular los códigos de la cuenta: siguen funcionando. ")) << refused;
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(8));
    EXPECT_EQ(recover_elsewhere(sheet[0]), ok(kMasterPassword)) << "the person was told they still work";
    standins->remove_fault(lasting);

    fault_on_store(1);
    EXPECT_TRUE(refused_with(host->call("recovery_clear"), "No se pudieron anular"));
    EXPECT_EQ(host->call("recovery_clear"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(0));
    EXPECT_NE(recover_elsewhere(sheet[1]).value("error", "").find("ya no sirve"), std::string::npos);
}

TEST_F(RecoveryAccountThroughTestHost, APasswordChangeThatCannotRetireTheCodesSaysSoAndRetiresThemLater) {
    sign_in();
    const std::vector<std::string> sheet = make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));

    // A lasting 503: the change is made, says the codes are not retired, and keeps owing it.
    const int lasting = fault_on_store(0);
    const json changed = host->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra clave larga"}});
    ASSERT_TRUE(changed.value("ok", false)) << changed;
    ASSERT_TRUE(changed["value"].is_string()) << changed;
    EXPECT_TRUE(changed["value"].get<std::string>().starts_with(
        "La contraseña maestra se cambió, pero los códigos de recuperación anteriores no se pudieron anular"))
        << changed;
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(0, false, /*retirement_owed=*/true));
    // The old sheet recovers a password that signs in nowhere: the account refuses it anyway.
    EXPECT_NE(recover_elsewhere(sheet[0]).value("error", "").find("ya no sirve"), std::string::npos);
    std::size_t live = 0;
    for (const auto& row : standins->table_rows("recovery_codes")) live += row["retired_at"].is_null() ? 1 : 0;
    EXPECT_EQ(live, 8u) << "not retired yet";

    // The next pass gets it through.
    standins->remove_fault(lasting);
    EXPECT_TRUE(host->call("trigger_sync").value("ok", false));
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(0));
    live = 0;
    for (const auto& row : standins->table_rows("recovery_codes")) live += row["retired_at"].is_null() ? 1 : 0;
    EXPECT_EQ(live, 0u);
}

TEST_F(RecoveryAccountThroughTestHost, AChangeWhoseRetirementFailsOnceIsRetiredByItsOwnPass) {
    sign_in();
    make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    fault_on_store(1);
    const json changed = host->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra clave larga"}});
    ASSERT_TRUE(changed["value"].is_string()) << changed;
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(0));
    for (const auto& row : standins->table_rows("recovery_codes")) EXPECT_FALSE(row["retired_at"].is_null());
}

TEST_F(RecoveryAccountThroughTestHost, ADeviceUnderAnOldKeyMakesNoCodes) {
    sign_in();
    TestHostDevice other("other");
    ASSERT_TRUE(other.ready());
    other.sign_in(kOwnerEmail);
    ASSERT_EQ(other.call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra clave larga"}}),
              ok(nullptr));

    // This device still holds the old key and a live session.
    EXPECT_EQ(host->call("recovery_generate", {{"masterPassword", kMasterPassword}}),
              failed("Desbloquea con la contraseña maestra actual antes de crear códigos"));
    EXPECT_EQ(host->call("recovery_pending"), ok(json::array()));
    EXPECT_TRUE(standins->table_rows("recovery_codes").empty());
}

TEST_F(RecoveryAccountThroughTestHost, AStrangersWrongCodesCostTheOwnerNothingAndTellNothing) {
    sign_in();
    const std::vector<std::string> sheet = make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));

    TestHostDevice stranger("stranger");
    ASSERT_TRUE(stranger.ready());
    // An address without codes or without an account is answered as a wrong code is.
    create_account("luis@example.com");
    for (const char* email : {kOwnerEmail, "luis@example.com", "nadie@example.com"}) {
        EXPECT_EQ(stranger.call("recovery_unlock_remote", {{"email", email}, {"code", kGuessedCode}}),
                  failed("Código de recuperación incorrecto"))
            << email;
    }
    for (int n = 0; n < 10; ++n) stranger.call("recovery_unlock_remote", {{"email", kOwnerEmail}, {"code", kGuessedCode}});
    EXPECT_EQ(recover_elsewhere(sheet[0]), ok(kMasterPassword));

    std::vector<std::future<json>> at_once;
    for (int n = 0; n < 40; ++n) {
        at_once.push_back(std::async(std::launch::async, [&] {
            return stranger.call("recovery_unlock_remote", {{"email", kOwnerEmail}, {"code", kGuessedCode}});
        }));
    }
    for (auto& answer : at_once) EXPECT_FALSE(answer.get().value("ok", true));
    EXPECT_EQ(recover_elsewhere(sheet[1]), ok(kMasterPassword));
}

// Records of codes made before the account kept its codes as hashes: wrapped like any other, kept
// in the profile's copy and in the file of the device that made them.
RecoveryEntry record_of_old_code(const std::string& code, std::uint8_t salt_byte) {
    std::vector<std::uint8_t> salt(16, salt_byte);
    auto wrap = encrypt_field(kMasterPassword, derive_key_from_salt(normalize_recovery_code(code), salt));
    EXPECT_TRUE(wrap);
    return RecoveryEntry{wrap.value_or(""), base64_encode(salt)};
}

TEST_F(RecoveryAccountThroughTestHost, TheProfilesOldCopyGoesAtTheFirstUnlockAndItsCodesAreNamedOld) {
    const std::string old_code = "BBBB-CCCC-DDDD-EEEE-FFFF-GGGG";
    const std::vector<RecoveryEntry> records = {record_of_old_code(old_code, 3)};
    sign_in();
    {
        // As the older version left the file: the records in its own setting.
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(account_file().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        const std::string sql = "INSERT OR REPLACE INTO settings (key, value) VALUES ('recovery_codes_json', '" +
                                recovery_entries_json(records) + "')";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
    }
    ASSERT_TRUE(standins->insert_row("user_profiles", {{"id", account_id}, {"recovery_codes_json", recovery_entries_json(records)}}));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));

    // The next unlock clears the copy and asks for new codes.
    ASSERT_EQ(host->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
    for (const auto& row : standins->table_rows("user_profiles")) {
        if (row["id"] == account_id) EXPECT_TRUE(row["recovery_codes_json"].is_null()) << row;
    }
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(0, false, false, /*renew=*/true));

    httplib::Client worker(standins->base_url());
    auto served = worker.Post("/worker/recovery-fetch", json{{"email", kOwnerEmail}}.dump(), "application/json");
    ASSERT_TRUE(served);
    EXPECT_EQ(json::parse(served->body)["wraps"], json::array());

    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", old_code}}),
              failed("Estos códigos son de una versión anterior: crea códigos nuevos"));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(recover_elsewhere(old_code), failed("Código de recuperación incorrecto"));

    // New codes end the request.
    ASSERT_EQ(host->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
    make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(8));
}

TEST_F(RecoveryAccountThroughTestHost, TheCountOnOneDeviceFollowsASpendOnAnother) {
    sign_in();
    const std::vector<std::string> sheet = make_codes();
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(8));

    EXPECT_EQ(recover_elsewhere(sheet[5]), ok(kMasterPassword));
    EXPECT_TRUE(host->call("trigger_sync").value("ok", false));
    EXPECT_EQ(host->call("recovery_status"), account_codes_left(7));
}

}  // namespace
}  // namespace tolvarium::testing
