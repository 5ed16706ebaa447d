#include "cloud/auth/key_change_unlock.hpp"

#include <optional>

#include "cloud/account/held_previous_key.hpp"
#include "cloud/account/key_change_transitions.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/logging.hpp"
#include "vault/key_check.hpp"
#include "vault/key_adoption.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

std::size_t entries_not_opening(Vault& vault, const SecretKey& key) {
    auto entries = statements::select_all_entries(vault.connection());
    if (!entries) return 0;
    FieldCipher cipher(key);
    std::size_t sealed = 0;
    for (const Entry& e : *entries) sealed += local_entry_opens(e, cipher) ? 0 : 1;
    return sealed;
}

std::string file_of(Vault& vault) { return vault.path(); }

}  // namespace

bool own_change_unfinished(Vault& vault) {
    return read_key_change_stage(vault.connection()) == KeyChangeStage::AccountPending;
}

VaultResult<std::size_t> bring_file_under_key(SharedVault& state, Vault& vault, const SecretKey& new_key,
                                              const std::vector<SecretKey>& older_keys) {
    if (auto previous = take_previous_key(state, file_of(vault)); previous && vault.verify_key(*previous)) {
        vault.install_key(*previous);
    }
    if (vault.is_locked() || !vault.verify_key(*vault.require_key())) {
        // Whichever older key of the account opens this file: the chain reaches back to the key
        // this device last had, however long it was away.
        for (const SecretKey& older : older_keys) {
            if (vault.verify_key(older)) {
                vault.install_key(older);
                break;
            }
        }
    }
    if (!vault.is_locked() && vault.verify_key(*vault.require_key())) {
        // The previous key is still here: nothing written on this device since its last pass is
        // lost, and the re-keying pass sends it all under the new key.
        if (adopt_new_account_key(vault, new_key, key_change_step(KeyChangeEvent::FileBroughtUnderKey))) return std::size_t{0};
    }
    const std::size_t sealed = entries_not_opening(vault, new_key);
    if (sealed > 0) {
        module_logger("cloud")->warn("{} entradas siguen cifradas con una contraseña maestra anterior", sealed);
        if (auto r = advance_key_change(vault.connection(), KeyChangeEvent::FileBroughtUnderKey); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
        vault.log_access("entries_sealed_other_key", std::to_string(sealed));
    }
    return sealed;
}

}  // namespace tolvarium
