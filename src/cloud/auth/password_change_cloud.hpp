#pragma once
// The cloud operations that a master-password change of an account's vault calls, as one
// interface: the change's order of steps and failure texts stay here, while the backend client,
// the session refresh and the sync pass are the cloud modules' (and test doubles' in tests).
//
// None of these may be called with the Vault lock held: each makes network calls and takes the
// lock itself only for its own short steps.

#include <expected>
#include <string>

#include "cloud/sync/account_key_check.hpp"
#include "cloud/client/cloud_error.hpp"

namespace tolvarium {

class SharedVault;

class PasswordChangeCloud {
public:
    virtual ~PasswordChangeCloud() = default;

    // The held session's access token, refreshed first when it expires within 30 seconds.
    // Fails with a text such as "No hay sesión cloud activa" or
    // "Tu sesión cloud ha caducado. Inicia sesión de nuevo.".
    virtual std::expected<std::string, std::string> with_session(SharedVault& state) = 0;

    // The account's current key epoch (account_key_check.hpp).
    virtual CloudResult<AccountKeyEpoch> read_key_epoch(const std::string& /*access_token*/,
                                                        const std::string& /*user_id*/) {
        return std::unexpected(CloudError::message("No hay sesión cloud activa"));
    }

    // Publishes the next epoch with `key_check`, only while the account is still at `expected`
    // (compare-and-swap on the backend): from then on every other device's pass finds its key
    // stale and writes nothing under it. Without an account behind it it refuses.
    virtual CloudResult<KeyEpochSwap> swap_key_epoch(const std::string& /*access_token*/,
                                                     const AccountKeyEpoch& /*expected*/,
                                                     const std::string& /*key_check*/,
                                                     const std::string& /*previous_key_sealed*/) {
        return std::unexpected(CloudError::message("No hay sesión cloud activa"));
    }

    // The address the backend holds for the account, which the account password is salted with.
    virtual CloudResult<std::string> backend_address(const std::string& /*access_token*/) {
        return std::unexpected(CloudError::message("No hay sesión cloud activa"));
    }

    // Whether the backend signs `email` in with the secret of `master_password` (a password set
    // by a request whose reply was lost).
    virtual bool account_takes(const std::string& /*email*/, const std::string& /*master_password*/) { return false; }

    // Sets the account's backend password to the secret derived from the new master password and
    // the e-mail address, authorised by the access token.
    virtual CloudResult<void> update_account_password(const std::string& access_token, const std::string& email,
                                                      const std::string& new_master_password) = 0;

    // Clears the backend's copy of the recovery codes.
    virtual CloudResult<void> clear_remote_recovery_codes(const std::string& access_token,
                                                          const std::string& user_id) = 0;

    // Runs one synchronisation pass and records its outcome in the sync status (Ok or Error);
    // never fails.
    virtual void do_sync(SharedVault& state, const std::string& access_token, const std::string& user_id) = 0;
};

}  // namespace tolvarium
