#include "cloud/recovery/recovery_record_hold.hpp"

#include <algorithm>
#include <mutex>

#include "cloud/account/account.hpp"

namespace tolvarium {

std::optional<RecoveryRecordHold> RecoveryRecordHold::take(SharedVault& state, const RecoveryEntry& record) {
    Account& account = account_of(state);
    std::lock_guard guard(account.records_mutex);
    auto& held = account.held_records;
    if (std::find(held.begin(), held.end(), record) != held.end()) return std::nullopt;
    held.push_back(record);
    return RecoveryRecordHold(account, record);
}

RecoveryRecordHold::RecoveryRecordHold(RecoveryRecordHold&& other) noexcept
    : account_(other.account_), record_(std::move(other.record_)) {
    other.record_.reset();
}

RecoveryRecordHold::~RecoveryRecordHold() {
    if (!record_) return;
    std::lock_guard guard(account_->records_mutex);
    auto& held = account_->held_records;
    if (auto found = std::find(held.begin(), held.end(), *record_); found != held.end()) held.erase(found);
}

}  // namespace tolvarium
