#pragma once
// What this device keeps of the account's recovery codes beside the file's own records: the count
// the account last answered, a retirement a master-password change still owes the account, and
// the records of codes that lived only in the profile's old copy (kept only to name such a code
// when it is typed). And the steps that keep them true: the one at the first pass after an unlock
// or sign-in, and the one after every pass.
//
// The step functions make network calls: never call them with the Vault lock held. The others
// take the lock themselves unless they say so.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "cloud/recovery/recovery_entry.hpp"
#include "vault/secret_key.hpp"

namespace tolvarium {

class SharedVault;

// The account's count of codes that can still be spent, as the last pass read it.
inline constexpr const char* kAccountRecoveryCodesLeftSetting = "recovery_codes_account_left";
// Present while the account's codes of an older master password were not yet retired.
inline constexpr const char* kRecoveryRetirementOwedSetting = "recovery_codes_retirement_owed";
// Present from the clearing of the profile's copy until new codes are made: the person is asked for them.
inline constexpr const char* kRecoveryCodesRenewSetting = "recovery_codes_renew";
// The records of codes that lived only in the profile's copy, kept to recognise such a code.
inline constexpr const char* kOldRecoveryCodesSetting = "recovery_codes_old";

// The first step of an account's first pass after an unlock or sign-in: an account whose codes
// still live in the profile's copy (made before the account kept them as hashes, so they can be
// neither spent once nor moved) has that copy cleared; this file's records of those codes are put
// aside as old, so that the person is asked for new codes and an old code is named as such.
// Failures are only logged: the next unlock tries again.
void retire_profile_only_recovery_codes(const BackendApi& backend, SharedVault& state,
                                        const std::string& access_token, const std::string& user_id);

// After every pass of the account: an owed retirement is tried again (and forgotten once the
// account took it), then the count of the account's codes is read again. Failures are only
// logged: the next pass tries again.
void refresh_account_recovery_codes(const BackendApi& backend, SharedVault& state, const std::string& access_token);

// The epoch of the account's current key when `key` is that key; kRecoveryCodesNeedCurrentKey
// when the account has moved to another key (or this device has); the read's error otherwise.
CloudResult<long long> current_key_epoch_for(const BackendApi& backend, const std::string& access_token,
                                             const std::string& user_id, const SecretKey& key);

// Caller holds the Vault lock. The old records; none when there are none.
std::vector<RecoveryEntry> load_old_recovery_entries(Vault& vault);
// Caller holds the Vault lock. `records` added to the old ones (once each).
void put_aside_old_recovery_entries(Vault& vault, const std::vector<RecoveryEntry>& records);
// Caller holds the Vault lock. The account's last count, none before the first read.
std::optional<std::size_t> account_recovery_codes_left(Vault& vault);
// Caller holds the Vault lock.
void set_account_recovery_codes_left(Vault& vault, std::size_t count);

}  // namespace tolvarium
