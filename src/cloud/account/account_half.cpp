#include "cloud/account/account_half.hpp"

#include "cloud/account/key_change_transitions.hpp"
#include "vault/key_chain.hpp"
#include "vault/key_check.hpp"
#include "vault/vault.hpp"

namespace tolvarium {
namespace {

bool names(const AccountKeyEpoch& current, const std::string& check) {
    return current.key_check && *current.key_check == check;
}

}  // namespace

CloudResult<void> publish_key_epoch(PasswordChangeCloud& cloud, const std::string& access_token,
                                    const std::string& user_id, const SecretKey& old_key, const SecretKey& new_key) {
    const std::string new_check = key_check_value(new_key);
    auto current = cloud.read_key_epoch(access_token, user_id);
    if (!current) return std::unexpected(current.error());
    if (names(*current, new_check)) return {};  // an earlier try got through; its reply was lost
    // An account without a check yet is taken as at this device's key: the pass before the
    // change adopts it, so this is a backend that lost it.
    if (current->key_check && !key_matches_check(old_key, *current->key_check)) {
        return std::unexpected(CloudError::message(kKeyJustChangedElsewhere));
    }
    const std::string sealed = seal_previous_key(old_key, new_key);
    if (sealed.empty()) return std::unexpected(CloudError::crypto("No se pudo sellar la clave anterior"));
    auto swap = cloud.swap_key_epoch(access_token, *current, new_check, sealed);
    if (!swap) return std::unexpected(swap.error());
    if (swap->published || names(swap->current, new_check)) return {};
    return std::unexpected(CloudError::message(kKeyJustChangedElsewhere));
}

CloudResult<void> finish_account_half(SharedVault& state, PasswordChangeCloud& cloud, const std::string& access_token,
                                      const std::string& user_id, const std::string& key_check,
                                      const std::string& new_master_password) {
    auto current = cloud.read_key_epoch(access_token, user_id);
    if (!current) return std::unexpected(current.error());
    if (!names(*current, key_check)) return std::unexpected(CloudError::message(kKeyJustChangedElsewhere));
    auto address = cloud.backend_address(access_token);
    if (!address) return std::unexpected(address.error());
    if (auto updated = cloud.update_account_password(access_token, *address, new_master_password); !updated) {
        // A request whose reply was lost may have set it already: what counts is that the
        // backend now takes the new one.
        if (!cloud.account_takes(*address, new_master_password)) return updated;
    }
    if (auto moved = advance_key_change(state.lock()->connection(), KeyChangeEvent::AccountFollowed); !moved) {
        return std::unexpected(CloudError::message(moved.error().message));
    }
    return {};
}

}  // namespace tolvarium
