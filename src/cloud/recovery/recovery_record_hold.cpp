#include "cloud/recovery/recovery_record_hold.hpp"

#include <algorithm>
#include <mutex>
#include <vector>

namespace tolvarium {
namespace {

struct HeldRecords {
    std::mutex mutex;
    std::vector<RecoveryEntry> records;
};

HeldRecords& held() {
    static HeldRecords records;
    return records;
}

}  // namespace

std::optional<RecoveryRecordHold> RecoveryRecordHold::take(const RecoveryEntry& record) {
    HeldRecords& all = held();
    std::lock_guard guard(all.mutex);
    if (std::find(all.records.begin(), all.records.end(), record) != all.records.end()) return std::nullopt;
    all.records.push_back(record);
    return RecoveryRecordHold(record);
}

RecoveryRecordHold::RecoveryRecordHold(RecoveryRecordHold&& other) noexcept : record_(std::move(other.record_)) {
    other.record_.reset();
}

RecoveryRecordHold::~RecoveryRecordHold() {
    if (!record_) return;
    HeldRecords& all = held();
    std::lock_guard guard(all.mutex);
    if (auto found = std::find(all.records.begin(), all.records.end(), *record_); found != all.records.end()) {
        all.records.erase(found);
    }
}

}  // namespace tolvarium
