#include "cloud/account/held_previous_key.hpp"

#include <chrono>
#include <mutex>

namespace tolvarium {
namespace {

constexpr auto kHoldAtMost = std::chrono::minutes(5);

struct HeldKey {
    std::mutex mutex;  // guards every field below
    std::string file;
    std::optional<SecretKey> key;
    std::chrono::steady_clock::time_point since;
};

HeldKey& slot() {
    static HeldKey held;
    return held;
}

}  // namespace

void hold_previous_key(const std::string& file, const SecretKey& key) {
    HeldKey& held = slot();
    std::lock_guard lock(held.mutex);
    held.file = file;
    held.key = key;
    held.since = std::chrono::steady_clock::now();
}

std::optional<SecretKey> take_previous_key(const std::string& file) {
    HeldKey& held = slot();
    std::lock_guard lock(held.mutex);
    std::optional<SecretKey> out;
    if (held.key && held.file == file && std::chrono::steady_clock::now() - held.since < kHoldAtMost) {
        out = std::move(held.key);
    }
    held.key.reset();
    held.file.clear();
    return out;
}

void forget_held_previous_key() { (void)take_previous_key(std::string()); }

}  // namespace tolvarium
