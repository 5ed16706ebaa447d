#pragma once
// The one way into an account's vault file with a key the person typed. Every door runs it: the
// unlock through the stored session, the password sign-in, the second factor's completion of
// either, the OAuth unlock, the recovery unlocks (which hand the recovered password to the unlock
// or the sign-in) and a registration's first sign-in. In this order:
//   1. the door derives the key and signs in or restores its session (its own steps, and the only
//      ones that differ);
//   2. an account with a verified factor stops here for it; everything below runs with the aal2
//      session the factor gives, since a first-step session reads none of the account's rows;
//   3. read_account_keys: the account's epoch, key check and chain;
//   4. under the Vault lock, with the account's file open: file_standing
//      (key_change_transitions.hpp) decides what the file is, opening_refusal refuses what must not
//      open, bring_account_file_forward brings every entry under the key; the key goes in;
//   5. finish_opening, without the lock: this device's own unfinished change followed by the
//      account password, a cut-off address confirmation finished, then the steps that need the key
//      settled (below);
//   6. the first pass (the door's, with the session it installed).
// No door keeps a step of its own beside these, so a device's work survives whichever way the
// person comes back.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/account/key_change_transitions.hpp"
#include "cloud/client/backend_api.hpp"
#include "vault/cloud_session.hpp"
#include "vault/secret_key.hpp"
#include "vault/vault_error.hpp"

namespace tolvarium {

class Vault;
class SharedVault;

// The account's key as the typed key meets it.
struct AccountKeys {
    // Whether the typed key is the account's current one; none when the account has no key yet or
    // it could not be read (the pass's key gate still keeps a wrong key from writing).
    std::optional<bool> key_is_accounts;
    // The account's older keys opened from the typed key through the chain, newest first; empty
    // unless the typed key is the account's.
    std::vector<SecretKey> older;
};

// Step 3, without the lock, with a session that meets the account's assurance.
AccountKeys read_account_keys(const BackendApi& backend, const std::string& access_token, const std::string& user_id,
                              const SecretKey& key);

// Step 4's decision for the open file: its verifier taking `key` (a file without one takes any),
// its journal, and the account's answer. Caller holds the lock.
FileStanding standing_of(Vault& vault, const SecretKey& key, const std::optional<bool>& key_is_accounts);

// The text a standing that must not open answers, or none. `older_password` is the door's own
// request for the newest password.
std::optional<std::string> opening_refusal(FileStanding standing, std::string_view older_password);

// Caller holds the lock of `state`, whose Vault `vault` has the account's file open, before `key`
// goes in. Behind: every entry brought under `key` from whichever key of `older` (or the key held
// aside) opens the file; overtaken: the journal voided first (ChangeOvertaken), then the same.
// Answers how many entries still do not open (left for the re-keying pass).
VaultResult<std::size_t> bring_account_file_forward(SharedVault& state, Vault& vault, const SecretKey& key,
                                                    FileStanding standing, const std::vector<SecretKey>& older);

// What step 5 is given.
struct OpenedAccount {
    CloudSession session;           // installed; its token meets the account's assurance
    FileStanding standing;
    bool account_password_follows;  // the account's key is the typed one, its password not yet
    std::string key_check;          // of the installed key
    std::string salted_with;        // the address the door checked the password with ("": the backend's own)
};

// Step 5, without the lock, after the key and session went in. Failures are not the door's: a
// half that cannot follow now is left to the next opening (the journal keeps every pass off
// meanwhile, and the sync status says so).
void finish_opening(const BackendApi& backend, SharedVault& state, const OpenedAccount& opened,
                    const std::string& master_password);

}  // namespace tolvarium
