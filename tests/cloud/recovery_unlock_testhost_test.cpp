// A recovery code through the testhost's dispatcher, against the stand-ins: the code opens the
// locked vault with the password it holds and answers that password, and it is used up only when
// the vault actually opened. An unlock that fails after the code was found good (the back-off
// refuses it, or the password the code holds is not the one this vault takes) keeps the code;
// with a verified second factor the answer names the factor the sign-in must still verify.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <future>
#include <thread>

#include "cloud/recovery/recovery_code.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "support/base64.hpp"
#include "testhost_fixture.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

constexpr const char* kCodeOfTheWrongPassword = "AAAA-BBBB-CCCC-DDDD-EEEE-FFFF";
constexpr const char* kCodeOfTheMaster = "GGGG-HHHH-JJJJ-KKKK-MMMM-NNNN";

json opened_with(const std::string& password) { return ok({{"master_password", password}, {"factor_id", nullptr}}); }

json records_left(std::size_t count) { return ok({{"active", count > 0}, {"remaining", count}, {"pending", false}, {"renew", false}, {"retirement_owed", false}}); }

RecoveryEntry record_for(const std::string& code, const std::string& password, std::uint8_t salt_byte) {
    std::vector<std::uint8_t> salt(16, salt_byte);
    auto wrap = encrypt_field(password, derive_key_from_salt(normalize_recovery_code(code), salt));
    EXPECT_TRUE(wrap);
    return RecoveryEntry{wrap.value_or(""), base64_encode(salt)};
}

class RecoveryUnlockThroughTestHost : public AccountThroughTestHost {
protected:
    void sign_in() {
        ASSERT_EQ(host->call("cloud_login", {{"email", "ana@example.com"}, {"password", kMasterPassword}}), ok(nullptr));
    }
    void sign_in_then_lock() {
        sign_in();
        ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    }

    // Records written into the account's file beside the running testhost, as a generation on
    // another version of the program, or before a change of the password, may have left them.
    void store_records(const std::vector<RecoveryEntry>& records) const {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(account_file().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 5000);
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, "INSERT OR REPLACE INTO settings (key, value) VALUES ('recovery_codes_json', ?1)", -1,
                           &statement, nullptr);
        const std::string text = recovery_entries_json(records);
        sqlite3_bind_text(statement, 1, text.c_str(), -1, SQLITE_TRANSIENT);
        EXPECT_EQ(sqlite3_step(statement), SQLITE_DONE);
        sqlite3_finalize(statement);
        sqlite3_close(db);
    }

    // The account's copy of a code, as a generation under this version of the program stores it.
    void register_on_account(const std::string& code, const RecoveryEntry& record) const {
        auto stored = standins->insert_row("recovery_codes", {{"user_id", account_id},
                                                              {"code_hash", recovery_code_hash(code)},
                                                              {"sealed", {{"wrap", record.wrap}, {"salt", record.salt}}}});
        ASSERT_TRUE(stored) << stored.error();
    }

    // The factor's code of the moment, as the stand-ins compute it.
    std::string current_totp(const std::string& factor) const {
        httplib::Client stand_ins(standins->base_url());
        auto totp = stand_ins.Get("/__test/totp?factor_id=" + factor);
        return totp ? json::parse(totp->body).value("code", "") : "";
    }

    // A verified TOTP factor on the signed-in account; answers its id.
    std::string verified_factor() const {
        const json enrolled = host->call("cloud_mfa_enroll", {{"factorType", "totp"}});
        EXPECT_TRUE(enrolled["ok"].get<bool>()) << enrolled;
        const std::string factor = enrolled["value"].value("id", "");
        const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
        EXPECT_EQ(host->call("cloud_mfa_verify_enroll",
                             {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
                  ok(nullptr));
        return factor;
    }

    void wrong_unlock() const {
        json answer = host->call("vault_restore_session", {{"password", "no es la mía"}});
        ASSERT_FALSE(answer["ok"].get<bool>()) << answer;
    }
};

TEST_F(RecoveryUnlockThroughTestHost, ACodeOpensTheLockedVaultOnceAndAnswersItsPassword) {
    sign_in();
    json generated = host->call("recovery_generate", {{"masterPassword", kMasterPassword}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    const std::string code = generated["value"][3];
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));

    EXPECT_EQ(host->call("recovery_unlock", {{"code", code}}), opened_with(kMasterPassword));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("recovery_status"), records_left(7));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", code}}), failed("Código de recuperación ya usado"));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
}

// An account's code is spent on the backend, once for every device and either path: of four
// uses at once, two on this device's locked vault and two by address as from a new device, one
// gets the password; afterwards both paths name the code as used. A code made before a change
// of the master password is refused with a message that says so.
TEST_F(RecoveryUnlockThroughTestHost, AnAccountsCodeIsSpentOnceWhicheverPathAndDeviceUsesIt) {
    sign_in();
    json generated = host->call("recovery_generate", {{"masterPassword", kMasterPassword}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    const std::string code = generated["value"][2];
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));

    std::vector<std::future<json>> uses;
    for (int n = 0; n < 4; ++n) {
        uses.push_back(std::async(std::launch::async, [&, n] {
            return n % 2 == 0 ? host->call("recovery_unlock", {{"code", code}})
                              : host->call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", code}});
        }));
    }
    int succeeded = 0;
    for (auto& use : uses) {
        const json answer = use.get();
        if (answer.value("ok", false)) {
            ++succeeded;
        } else {
            EXPECT_EQ(answer.value("error", ""), "Código de recuperación ya usado") << answer;
        }
    }
    EXPECT_EQ(succeeded, 1);

    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", code}}), failed("Código de recuperación ya usado"));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(host->call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", code}}),
              failed("Código de recuperación ya usado"));

    // Another code of the same sheet still works, until the master password changes.
    const std::string other = generated["value"][5];
    ASSERT_EQ(host->call("vault_restore_session", {{"password", kMasterPassword}}), ok(nullptr));
    ASSERT_EQ(host->call("vault_change_password", {{"oldPassword", kMasterPassword}, {"newPassword", "otra-clave-larga-9"}}),
              ok(nullptr));
    const json retired = host->call("recovery_unlock_remote", {{"email", "ana@example.com"}, {"code", other}});
    EXPECT_FALSE(retired.value("ok", true)) << retired;
    EXPECT_NE(retired.value("error", "").find("antes del último cambio de contraseña maestra"), std::string::npos) << retired;
}

TEST_F(RecoveryUnlockThroughTestHost, ACodeForAnAccountWithASecondFactorIsUsedUpOnlyWhenTheFactorOpensTheVault) {
    sign_in();
    const std::string factor = verified_factor();
    json generated = host->call("recovery_generate", {{"masterPassword", kMasterPassword}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    const std::string code = generated["value"][0];
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    const json answer = ok({{"master_password", kMasterPassword}, {"factor_id", factor}});

    EXPECT_EQ(host->call("recovery_unlock", {{"code", code}}), answer);
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(host->call("recovery_status"), records_left(8)) << "the factor is still to come";

    // Given up at the factor step: the code still opens the vault.
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), records_left(8));
    EXPECT_EQ(host->call("recovery_unlock", {{"code", code}}), answer);

    const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
    ASSERT_TRUE(challenge.value("ok", false)) << challenge;
    EXPECT_EQ(host->call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
              ok(nullptr));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("recovery_status"), records_left(7));
}

// At the factor step the sign-in holds only a first-step session, which the account refuses
// any change: a clear asked for then is refused as a whole, and the codes stay everywhere.
TEST_F(RecoveryUnlockThroughTestHost, ClearingAtTheFactorStepIsRefusedAndKeepsTheCodes) {
    sign_in();
    const std::string factor = verified_factor();
    ASSERT_TRUE(host->call("recovery_generate", {{"masterPassword", kMasterPassword}})["ok"].get<bool>());
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    ASSERT_EQ(host->call("vault_restore_session", {{"password", kMasterPassword}}), ok(factor));

    const json refused = host->call("recovery_clear");
    EXPECT_TRUE(refused.value("error", "").starts_with("No se pudieron anular los códigos de la cuenta: siguen funcionando. "))
        << refused;
    std::size_t live = 0;
    for (const auto& row : standins->table_rows("recovery_codes")) live += row["retired_at"].is_null() ? 1 : 0;
    EXPECT_EQ(live, 8u);

    const json challenge = host->call("cloud_mfa_challenge", {{"factorId", factor}});
    ASSERT_EQ(host->call("cloud_mfa_verify", {{"factorId", factor}, {"challengeId", challenge["value"]}, {"code", current_totp(factor)}}),
              ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), records_left(8));
    EXPECT_EQ(host->call("recovery_clear"), ok(nullptr));
    EXPECT_EQ(host->call("recovery_status"), records_left(0));
}

// A vault without an account keeps its codes only in its file: two programs on the same file
// using one code at once get one success, since the record is removed under the file's write lock.
TEST_F(RecoveryUnlockThroughTestHost, ALocalCodeUsedByTwoProgramsOnOneFileOpensOnce) {
    ASSERT_EQ(host->call("vault_setup", {{"password", "local maestra"}}), ok(nullptr));
    json generated = host->call("recovery_generate", {{"masterPassword", "local maestra"}});
    ASSERT_TRUE(generated["ok"].get<bool>()) << generated;
    ASSERT_EQ(host->call("recovery_confirm"), ok(nullptr));
    ASSERT_EQ(host->call("vault_lock"), ok(nullptr));
    TestHostProcess other(tmp.path().string());
    ASSERT_TRUE(other.ready());

    const std::string code = generated["value"][1];
    auto here = std::async(std::launch::async, [&] { return host->call("recovery_unlock", {{"code", code}}); });
    auto there = std::async(std::launch::async, [&] { return other.call("recovery_unlock", {{"code", code}}); });
    const json answers[] = {here.get(), there.get()};
    int succeeded = 0;
    for (const json& answer : answers) {
        if (answer.value("ok", false)) {
            ++succeeded;
        } else {
            EXPECT_EQ(answer.value("error", ""), "Código de recuperación ya usado") << answer;
        }
    }
    EXPECT_EQ(succeeded, 1) << answers[0] << answers[1];
    EXPECT_EQ(host->call("recovery_status"), records_left(7));
}

TEST_F(RecoveryUnlockThroughTestHost, AnUnlockTheBackOffRefusesKeepsTheCode) {
    const RecoveryEntry record = record_for(kCodeOfTheMaster, kMasterPassword, 1);
    register_on_account(kCodeOfTheMaster, record);
    sign_in_then_lock();
    store_records({record});
    // Five wrong passwords in a row block unlocking for 30 s; the third and the fourth block it
    // for 5 s each, which the next wrong password must wait out.
    for (int wrong = 1; wrong <= 5; ++wrong) {
        wrong_unlock();
        if (wrong == 3 || wrong == 4) std::this_thread::sleep_for(std::chrono::milliseconds(5500));
    }

    json refused = host->call("recovery_unlock", {{"code", kCodeOfTheMaster}});
    ASSERT_FALSE(refused["ok"].get<bool>()) << refused;
    EXPECT_TRUE(refused["error"].get<std::string>().starts_with("Demasiados intentos fallidos.")) << refused;
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(host->call("recovery_status"), records_left(1));

    // The back-off lives in memory only: after a restart the same code opens the vault.
    host->restart();
    ASSERT_TRUE(host->ready());
    EXPECT_EQ(host->call("recovery_unlock", {{"code", kCodeOfTheMaster}}), opened_with(kMasterPassword));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(host->call("recovery_status"), records_left(0));
}

TEST_F(RecoveryUnlockThroughTestHost, ACodeWhosePasswordThisVaultRefusesIsKept) {
    const std::vector<RecoveryEntry> records = {record_for(kCodeOfTheWrongPassword, "una contraseña de antes", 1),
                                                record_for(kCodeOfTheMaster, kMasterPassword, 2)};
    register_on_account(kCodeOfTheWrongPassword, records[0]);
    register_on_account(kCodeOfTheMaster, records[1]);
    sign_in_then_lock();
    store_records(records);

    EXPECT_EQ(host->call("recovery_unlock", {{"code", kCodeOfTheWrongPassword}}), failed("Contraseña incorrecta"));
    EXPECT_EQ(host->call("vault_is_locked"), ok(true));
    EXPECT_EQ(host->call("recovery_status"), records_left(2));

    EXPECT_EQ(host->call("recovery_unlock", {{"code", kCodeOfTheMaster}}), opened_with(kMasterPassword));
    EXPECT_EQ(host->call("vault_is_locked"), ok(false));
    EXPECT_EQ(count_rows(account_file(), "SELECT count(*) FROM settings WHERE key = 'recovery_codes_json' AND value = '" +
                                             recovery_entries_json({records[0]}) + "'"),
              1)
        << "only the code that opened the vault is used up";
}

}  // namespace
}  // namespace tolvarium::testing
