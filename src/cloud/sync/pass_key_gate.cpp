#include "cloud/sync/pass_key_gate.hpp"

#include "cloud/account/key_change_transitions.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "support/logging.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/key_check.hpp"
#include "vault/settings.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// The file's verifier read now, on the pass's connection: a change committed since the runner
// copied the key shows here. A file without a verifier has nothing to compare with.
bool key_opens_verifier(Connection& conn, const SecretKey& key) {
    const auto verifier = read_setting(conn, "verifier");
    if (!verifier || verifier->empty()) return true;
    const auto plain = decrypt_field(*verifier, key);
    return plain && *plain == kVerifierPlaintext;
}

}  // namespace

CloudResult<PassKeyGate> open_pass_key_gate(Connection& conn, const BackendApi& backend, const SecretKey& key,
                                            const std::string& user_id, const std::string& access_token) {
    if (!key_opens_verifier(conn, key)) return std::unexpected(CloudError::message(kKeyReplacedMeanwhile));
    const KeyChangeStage stage = read_key_change_stage(conn);
    if (stage == KeyChangeStage::AccountPending) return std::unexpected(CloudError::message(kKeyChangeUnfinished));

    auto account_check = adopt_account_key_check(backend, access_token, user_id, key_check_value(key));
    if (!account_check) return std::unexpected(account_check.error());
    if (!key_matches_check(key, *account_check)) {
        module_logger("sync")->warn("Sync: la clave del vault ya no es la de la cuenta; no se escribe nada");
        return std::unexpected(CloudError::message(kKeyChangedElsewhere));
    }
    return PassKeyGate{stage == KeyChangeStage::UploadPending};
}

void close_pass_key_gate(Connection& conn, const PassKeyGate& gate, const SyncStats& stats) {
    if (!gate.rekeying || stats.errors != 0) return;
    (void)advance_key_change(conn, KeyChangeEvent::RekeyingPassClean);
}

bool remote_row_opens(const CloudEntry& row, FieldCipher& cipher) {
    return remote_fields_open(row, cipher);
}

bool local_entry_opens(const Entry& entry, FieldCipher& cipher) {
    return cloud_payload_from_entry(std::string(), entry, cipher).has_value();
}

}  // namespace tolvarium
