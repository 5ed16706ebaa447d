#pragma once
// The common end of every sign-in (password, registration, OAuth): the account's own vault file
// becomes the open vault, unlocked with the derived key and holding the new session
// (activate_account_vault); then either the interface is handed a second factor to verify or one
// sync pass runs (finish_sign_in).

#include <expected>
#include <functional>
#include <optional>
#include <string>

#include "cloud/auth/mfa_factors.hpp"
#include "cloud/auth/sign_in_cancellation.hpp"
#include "cloud/client/backend_api.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "vault/cloud_session.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

class Vault;
class SharedVault;

// What a successful authentication yields before the account's vault is opened.
struct SignedInAccount {
    std::string access_token;
    std::string refresh_token;
    std::string user_id;
    std::string email;     // as the backend's user object gives it
    std::string enc_salt;  // standard padded Base64 of 16 bytes
    SecretKey key;         // derive_vault_key(master password, enc_salt)

    CloudSession session() const { return {access_token, refresh_token, user_id, email, enc_salt}; }
};

// The caller's own steps inside activation's lock (its access-log event and telemetry).
using ActivationSteps = std::function<void(Vault&)>;

// In one holding of the Vault lock: switch_user_database (records cloud_user_id in "vault.db",
// reopens the state on "vault-{id}.db"; an id that is not a plain identifier is refused before
// anything changes); setup_with_key with the key and the session; sync status "Syncing";
// settings cloud_email, cloud_enc_salt, cloud_refresh_token, cloud_user_id in this order (write
// failures ignored); then `own_steps`. Fails with the switch's text or the VaultError text.
// The key is wiped on every path. The caller must not hold the lock.
// With `only_if_current`, nothing changes and "No hay sesión cloud activa" is answered when the
// vault's key generation has moved on since that ticket (a lock, a reset, another file). With
// `started`, nothing changes and kSignInCancelled is answered when a lock, sign-out or reset came
// in since the sign-in began (sign_in_cancellation.hpp). The move it makes is recorded as an
// unlock's, so it cancels no other sign-in.
std::expected<void, std::string> activate_account_vault(SharedVault& state, SignedInAccount account,
                                                        const ActivationSteps& own_steps = {},
                                                        std::optional<KeyTicket> only_if_current = std::nullopt,
                                                        std::optional<SignInStart> started = std::nullopt);

// Without the lock: the id of the first factor whose status is exactly "verified" (the
// interface verifies it next; no sync pass), or none after one sync pass. A factor list that
// cannot be read counts as empty. `before_factor_handover` runs (without the lock) just before a
// factor id is answered.
std::optional<std::string> finish_sign_in(const BackendApi& backend, SharedVault& state,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover = {});

// What finish_sign_in asks the backend for, asked ahead so that a sign-in has it travel while it
// derives the vault key: the factor list and, when no factor is verified (the sync pass follows),
// the account's listing that pass starts from.
struct SignInRequests {
    CloudResult<std::vector<MfaFactor>> factors;
    std::optional<RemoteListing> listing;
};
SignInRequests request_sign_in_ahead(const BackendApi& backend, const std::string& access_token);

// The end of a password or OAuth sign-in, with the factor list already asked. A list that
// could not be read fails the sign-in (nothing changes). An account with a verified factor is
// held for its verification (pending_second_factor.hpp) instead of being activated: no key or
// session enters the vault, and `own_steps` run only at activation after the verification; the
// factor's id is answered. Otherwise the account is activated and one sync pass runs.
// A lock, sign-out or reset since `started` cancels it (kSignInCancelled).
// The account's key and chain are read, the file decided and brought forward, and this device's
// own change or a cut-off address finished (opening_sequence.hpp) only once the session meets the
// account's assurance: after the verification when a factor is asked. `master_password` is the one
// the sign-in was given (for the account's half of an unfinished change).
std::expected<std::optional<std::string>, std::string> complete_sign_in(const BackendApi& backend, SharedVault& state,
                                                                        SignInRequests asked, SignedInAccount account,
                                                                        const std::string& master_password,
                                                                        ActivationSteps own_steps, SignInStart started);

// The opening sequence of an account without a second factor (a registration's first sign-in):
// the account's key read, the file decided and opened, then one sync pass.
std::expected<void, std::string> open_account_by_sign_in(const BackendApi& backend, SharedVault& state,
                                                         SignedInAccount account, const std::string& master_password,
                                                         const ActivationSteps& own_steps, SignInStart started);

// finish_sign_in with those requests already answered (with the same access token).
std::optional<std::string> finish_sign_in(const BackendApi& backend, SharedVault& state, SignInRequests asked,
                                          const std::string& access_token, const std::string& user_id,
                                          const std::function<void()>& before_factor_handover = {});

}  // namespace tolvarium
