#pragma once
// The account's key check value on the backend (table vault_key_checks, one row per account,
// readable by its owner only): which vault key is the account's current one, and its epoch. The
// epoch moves forward only through publish_vault_key_check, which swaps only when the caller
// names the current epoch and check, and keeps the replaced key sealed under the new one
// (vault_key_chain, key_chain.hpp).
//
// No lock; each call is one or two requests of the table API with the access token.

#include <optional>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "vault/key_chain.hpp"

namespace tolvarium {

// The account's current key: epoch 0 and no check for an account that has none yet.
struct AccountKeyEpoch {
    long long epoch = 0;
    std::optional<std::string> key_check;
};

// The answer of a compare-and-swap: whether it published, and the account's key as it stands.
struct KeyEpochSwap {
    bool published = false;
    AccountKeyEpoch current;
};

// The refusal of a master-password change whose account moved to another key first.
inline constexpr const char* kKeyJustChangedElsewhere =
    "La contraseña maestra se acaba de cambiar en otro dispositivo: no se ha cambiado nada. Desbloquea con la "
    "nueva contraseña maestra";

// Errors: from_transport; Server "No se pudo leer la clave de la cuenta (HTTP {})"; Server for
// an unreadable reply.
CloudResult<AccountKeyEpoch> fetch_account_key_epoch(const BackendApi& backend, const std::string& access_token,
                                                     const std::string& user_id);

// The stored value, or none when the account has none yet (errors as above).
CloudResult<std::optional<std::string>> fetch_account_key_check(const BackendApi& backend,
                                                                const std::string& access_token,
                                                                const std::string& user_id);

// Publishes `key_check` as epoch expected.epoch + 1, with the previous key sealed under the new
// one (none when it is not known), only while the account is still at `expected`.
// Errors: from_transport; the backend's refusal (require_success, "clave de la cuenta"); Server
// for an unreadable reply.
CloudResult<KeyEpochSwap> swap_account_key_epoch(const BackendApi& backend, const std::string& access_token,
                                                 const AccountKeyEpoch& expected, const std::string& key_check,
                                                 const std::optional<std::string>& previous_key_sealed);

// Makes `key_check` the account's key whatever it was (a password reset, which knows no earlier
// key): the current epoch is read and swapped, again if another device moved it meanwhile.
CloudResult<void> publish_account_key_check(const BackendApi& backend, const std::string& access_token,
                                            const std::string& user_id, const std::string& key_check);

// The links of the account's key chain (errors as for fetch).
CloudResult<std::vector<KeyChainLink>> fetch_account_key_chain(const BackendApi& backend,
                                                               const std::string& access_token,
                                                               const std::string& user_id);

// The account's keys older than `key`, opened from it through the chain, newest first; none when
// the account's key or chain cannot be read or `key` is not the account's current one.
std::vector<SecretKey> older_account_keys(const BackendApi& backend, const std::string& access_token,
                                          const std::string& user_id, const SecretKey& key);

// The value every device must compare with: the stored one, or `own` written first (at epoch 1)
// when the account has none (an existing value is never replaced here, so a device can only
// adopt the account's current key, not impose its own).
CloudResult<std::string> adopt_account_key_check(const BackendApi& backend, const std::string& access_token,
                                                 const std::string& user_id, const std::string& own);

}  // namespace tolvarium
