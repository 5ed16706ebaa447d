#include "cloud/account/opening_sequence.hpp"

#include "cloud/account/account_half.hpp"
#include "cloud/account/backend_address.hpp"
#include "cloud/account/password_grant.hpp"
#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/account_password.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/password_change_services.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "support/logging.hpp"
#include "vault/key_chain.hpp"
#include "vault/key_check.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

// The address the backend holds is what the account password must be salted with. A confirmation
// cut off between the code and the password left it salted with the old one, so that neither
// address signs in anywhere: the current master password, proven by this opening, is set again
// under the backend's address, and this file follows the address.
void finish_cut_off_address(const BackendApi& backend, SharedVault& state, const OpenedAccount& opened,
                            const std::string& master_password) {
    if (opened.salted_with.empty()) return;
    auto address = fetch_backend_address(backend, opened.session.access_token);
    if (!address || *address == normalize_email(opened.salted_with)) return;
    if (!password_grant_succeeds(backend, *address, master_password)) {
        if (auto set = update_account_password(backend, opened.session.access_token, *address, master_password); !set) {
            module_logger("cloud")->warn("apertura: la contraseña de la cuenta no sigue al nuevo email ({})",
                                         set.error().text());
            return;
        }
    }
    auto vault = state.lock();
    // Only while the open file is still this account's: a sign-out meanwhile owns what is open.
    if (vault->get_setting(kStoredUserId).value_or("") != opened.session.user_id) return;
    (void)vault->set_setting(kStoredEmail, *address);
    if (vault->session() && vault->session()->user_id == opened.session.user_id) {
        CloudSession session = *vault->session();
        session.email = *address;
        vault->set_session(std::move(session));
    }
    vault->log_access("email_changed", *address);
}

}  // namespace

AccountKeys read_account_keys(const BackendApi& backend, const std::string& access_token, const std::string& user_id,
                              const SecretKey& key) {
    auto current = fetch_account_key_epoch(backend, access_token, user_id);
    if (!current || !current->key_check) return {};
    AccountKeys keys{key_matches_check(key, *current->key_check), {}};
    if (!*keys.key_is_accounts) return keys;
    if (auto links = fetch_account_key_chain(backend, access_token, user_id)) {
        keys.older = walk_key_chain(key, current->epoch, *links);
    }
    return keys;
}

FileStanding standing_of(Vault& vault, const SecretKey& key, const std::optional<bool>& key_is_accounts) {
    const bool takes_key = !vault.is_initialized() || vault.verify_key(key);
    return file_standing(takes_key, own_change_unfinished(vault), key_is_accounts);
}

std::optional<std::string> opening_refusal(FileStanding standing, std::string_view older_password) {
    if (standing == FileStanding::OlderPassword) return std::string(older_password);
    if (standing == FileStanding::NotThisDevicesKey) return std::string(kPasswordReplacedHere);
    return std::nullopt;
}

VaultResult<std::size_t> bring_account_file_forward(SharedVault& state, Vault& vault, const SecretKey& key,
                                                    FileStanding standing, const std::vector<SecretKey>& older) {
    if (standing == FileStanding::OwnChangeOvertaken) {
        // The change this device began can no longer finish: the account moved past its key. What
        // the file holds under that key comes forward like any older key's.
        if (auto voided = advance_key_change(vault.connection(), KeyChangeEvent::ChangeOvertaken); !voided) {
            return std::unexpected(VaultError::from_db_error(voided.error()));
        }
    }
    if (standing != FileStanding::Behind && standing != FileStanding::OwnChangeOvertaken) return std::size_t{0};
    return bring_file_under_key(state, vault, key, older);
}

void finish_opening(const BackendApi& backend, SharedVault& state, const OpenedAccount& opened,
                    const std::string& master_password) {
    if (opened.standing == FileStanding::OwnChangeUnfinished || opened.account_password_follows) {
        auto finished = finish_account_half(state, *make_account_password_change(state), opened.session.access_token,
                                            opened.session.user_id, opened.key_check, master_password);
        if (!finished) {
            module_logger("cloud")->warn("apertura: cambio de contraseña sin completar ({})", finished.error().text());
            state.lock()->set_sync_status(SyncStatus{
                SyncState::Error, std::nullopt,
                "El cambio de contraseña maestra no se pudo completar en la cuenta: " + finished.error().text()});
        }
    }
    finish_cut_off_address(backend, state, opened, master_password);
    // Steps that need the account's key settled and must run before the first pass belong here.
}

}  // namespace tolvarium
