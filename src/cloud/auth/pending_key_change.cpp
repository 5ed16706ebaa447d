#include "cloud/auth/pending_key_change.hpp"

#include <optional>
#include <utility>

#include "cloud/account/account.hpp"
#include "cloud/account/account_half.hpp"
#include "cloud/account/held_for_address.hpp"
#include "cloud/auth/password_change_services.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "support/logging.hpp"
#include "vault/key_check.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

std::optional<PendingChangeSignIn> take_kept(SharedVault& state, const std::string& email) {
    Account& account = account_of(state);
    return take_held_for(account.pending_change_mutex, account.pending_change, email, kPendingChangeWait);
}

void keep(SharedVault& state, PendingChangeSignIn kept) {
    Account& account = account_of(state);
    keep_held(account.pending_change_mutex, account.pending_change, std::move(kept));
}

}  // namespace

void keep_pending_change_session(SharedVault& state, const std::string& email, const CloudSession& session) {
    keep(state, PendingChangeSignIn{email, session, std::chrono::steady_clock::now()});
}

bool finish_pending_change(SharedVault& state, const std::string& email, const std::string& master_password) {
    auto kept = take_kept(state, email);
    if (!kept) return false;
    auto key = derive_vault_key(master_password, kept->session.enc_salt);
    auto current =
        fetch_account_key_epoch(backend_of(state), kept->session.access_token, kept->session.user_id);
    if (!key || !current || !current->key_check || !key_matches_check(*key, *current->key_check)) {
        keep(state, std::move(*kept));
        return false;
    }
    auto finished = finish_account_half(state, *make_account_password_change(state), kept->session.access_token,
                                        kept->session.user_id, *current->key_check, master_password);
    if (!finished) {
        module_logger("cloud")->warn("inicio de sesión: el cambio de contraseña pendiente no se completó ({})",
                                     finished.error().text());
        keep(state, std::move(*kept));
        return false;
    }
    return true;
}

}  // namespace tolvarium
