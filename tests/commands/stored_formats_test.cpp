// Known answers for every format that outlives a build: the verifier, the key check value, the
// automatic-backup key, one field cipher text and both backup texts. Each literal was made once,
// outside this code, from the password, salt and key written beside it; today's code must still
// read it. A change that fails here would lock existing vaults or make old backups unreadable.

#include <gtest/gtest.h>

#include "command_test_support.hpp"
#include "commands/auto_backup.hpp"
#include "commands/backup_commands.hpp"
#include "support/base64.hpp"
#include "vault/field_cipher.hpp"
#include "vault/key_check.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium::testing {
namespace {

// The key that PBKDF2-HMAC-SHA256 makes from kOldMaster ("old master") with kKnownSalt (bytes 1 to
// 16) in 600000 rounds: 0c3b9c5034d3e10179f70f7acb40fe9f7c8e379a1e73158dca8c1e4cf6246492.
const SecretKey kKey = old_master_key();

// "TOLVARIUM_OK!" sealed under kKey with the nonce a0 a1 ... ab.
constexpr const char* kVerifier = "oKGio6Slpqeoqaqr8r2qGiO9plwijCdEC74V7/c5ICicEL/xCE3vN3E=";
// "hola, mundo" sealed under kKey with the nonce 10 11 ... 1b.
constexpr const char* kFieldText = "EBESExQVFhcYGRobzoIArUAZ0vKEp98cKsbU/NC+IXHuyVaHaJWW";
// HMAC-SHA256 of the key-check label under kKey.
constexpr const char* kKeyCheck = "wuVoJEtr6SUc84mkXnBQ67eLdkMSltOUwBhRHEsbO1k=";
// SHA-256 of kKey followed by the automatic-backup label.
constexpr const char* kAutoBackupKeyHex = "61c31ddfacea42c6205a998c899974439921fed54e17f36cf71be11003c629df";

// Both backups hold this one entry:
// [{"category":"Trabajo","custom_fields":"[{\"name\":\"pin\",\"value\":\"1234\"}]","entry_type":"password",
//   "notes":"nota","password":"pw-correo","tags":"a,b","title":"Correo","totp_secret":"JBSWY3DPEHPK3PXP",
//   "url":"https://mail.example","username":"ana"}]
// Version 1: backup password "clave de backup", salt bytes 30 31 ... 3f, nonce 50 51 ... 5b.
constexpr const char* kBackupV1 =
    "TVBK.1.MDEyMzQ1Njc4OTo7PD0+Pw==.UFFSU1RVVldYWVpbTLnYrXY8nuj550QumINmEqaw4qoESe6wPI0WmqML+z/yAg7hBqbVNMC95pK8Wg1hliLr+"
    "NmFlgsEnDQK7BTaihA3SbvxCyAD+UKzdyXZB9/Ybk55uyGmVCA5p4Rl8RN5WhAxW63ErydGp+Mhvv954yTPIoFFB1aNSLUjq+FGTAuS87NRSaWRCy29EU"
    "WME+H448fYhlrNcmboZ0RTy84R9fbAP0MHKUSfqU28zf3jjKuKBPDtg6XjYH80R265g+BoFofzlZv6SbmtSmmlZWoILMoeongwueEXybcJCOsrEpvm5g+"
    "AagzTATxi85MLxFizBk4IwxkCjjBsaymsaVLPBp3vjA2Bb2Mo8TInyXw=";
// Version 2: under the automatic-backup key of kKey, third part bytes 70 71 ... 7f, nonce 60 61 ... 6b.
constexpr const char* kBackupV2 =
    "TVBK.2.cHFyc3R1dnd4eXp7fH1+fw==.YGFiY2RlZmdoaWpr9L/hkVD+eX7h2GlPezdGykWiLWwzD04j7pxfUE531z9Pph92RWhxNoPLhP7JQh9CG9o"
    "apXgrdVioHrFZVBvkcPxMeoVR0yBikluAoxxn4QHF3jt3PtDTLiPLjY1+RMGJCuEKrrEPJB1e597l3bxMGgGMmjAHyXGpjZ/ZkDbhqmVTdNzwpR+En44G"
    "IXiY1idrFgE/TyUV+yZShsgrH5Lcdf5vn/c7eyuxOkETLv0ur+Y3pDAduSvNWIq78LrSdgAKGGJQBCivt88RBVlcTvG6d/F41YYOjdZgPd953IHH66u4"
    "LXkRV6ybVHy+ET4e+VrDr2cTw7FjzBgN1DNHaSu6xEm9wIOnqppCAQ0DKlQ=";

EntryInput backed_up_entry() {
    EntryInput e = entry_input("Correo", "ana", "pw-correo", "https://mail.example", "nota", "Trabajo");
    e.totp_secret = "JBSWY3DPEHPK3PXP";
    e.custom_fields = R"([{"name":"pin","value":"1234"}])";
    e.tags = "a,b";
    return e;
}

std::string hex(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    for (auto b : bytes) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

class StoredFormatsTest : public SharedVaultTest {};

TEST_F(StoredFormatsTest, TheMasterPasswordOfAStoredVerifierStillOpensTheVault) {
    ASSERT_TRUE(vault.set_setting("salt", kKnownSalt));
    ASSERT_TRUE(vault.set_setting("verifier", kVerifier));
    const auto salt = base64_decode(kKnownSalt).value();
    EXPECT_EQ(hex(derive_key_from_salt(kOldMaster, salt).bytes()), hex(kKey.bytes()));
    EXPECT_TRUE(vault.verify_key(derive_key_from_salt(kOldMaster, salt)));
    EXPECT_FALSE(vault.verify_key(derive_key_from_salt(kNewMaster, salt)));
}

TEST_F(StoredFormatsTest, AStoredFieldAndTheKeyLabelsReadAsTheyWereMade) {
    EXPECT_EQ(decrypt_field(kFieldText, kKey), "hola, mundo");
    EXPECT_EQ(key_check_value(kKey), kKeyCheck);
    EXPECT_TRUE(key_matches_check(kKey, kKeyCheck));
    EXPECT_EQ(hex(auto_backup_key(kKey).bytes()), kAutoBackupKeyHex);
}

TEST_F(StoredFormatsTest, APasswordProtectedBackupRestoresItsEntry) {
    vault.install_key(new_master_key());
    EXPECT_EQ(import_encrypted_backup(vault, kBackupV1, "clave de backup"), (ImportCounts{1, 0}));
    EXPECT_EQ(plain_entries(vault), std::vector{backed_up_entry()});
}

TEST_F(StoredFormatsTest, AnAutomaticBackupRestoresItsEntryUnderItsVaultKey) {
    vault.install_key(kKey);
    EXPECT_EQ(import_encrypted_backup(vault, kBackupV2, ""), (ImportCounts{1, 0}));
    EXPECT_EQ(plain_entries(vault), std::vector{backed_up_entry()});
}

}  // namespace
}  // namespace tolvarium::testing
