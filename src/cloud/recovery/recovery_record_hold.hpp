#pragma once
// A hold on one recovery record for the one recovery that is using it, from the moment its code
// was found good to the end of the unlock that code leads to. While it is held, another use of
// the same code is refused, so one code never opens the vault twice, even when both uses were
// typed at once and both passed the test of the code before either had used it up.
//
// Holds live in memory only, in the vault state's Account (a crash releases them all), and are
// released when the object goes; a hold must not outlive the vault state it was taken on.
// Taking one does not need the Vault lock; it may be taken while the lock is held.

#include <optional>

#include "cloud/recovery/recovery_entry.hpp"

namespace tolvarium {

class SharedVault;
struct Account;

class RecoveryRecordHold {
public:
    // The hold on `record`, or none when another recovery holds it already.
    static std::optional<RecoveryRecordHold> take(SharedVault& state, const RecoveryEntry& record);

    RecoveryRecordHold(RecoveryRecordHold&& other) noexcept;
    RecoveryRecordHold& operator=(RecoveryRecordHold&&) = delete;
    RecoveryRecordHold(const RecoveryRecordHold&) = delete;
    RecoveryRecordHold& operator=(const RecoveryRecordHold&) = delete;
    ~RecoveryRecordHold();

private:
    RecoveryRecordHold(Account& account, RecoveryEntry record) : account_(&account), record_(std::move(record)) {}

    Account* account_;
    std::optional<RecoveryEntry> record_;  // none once moved from
};

}  // namespace tolvarium
