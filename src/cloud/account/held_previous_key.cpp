#include "cloud/account/held_previous_key.hpp"

#include <chrono>
#include <mutex>

#include "cloud/account/account.hpp"

namespace tolvarium {
namespace {

constexpr auto kHoldAtMost = std::chrono::minutes(5);

}  // namespace

void hold_previous_key(SharedVault& state, const std::string& file, const SecretKey& key) {
    Account& account = account_of(state);
    std::lock_guard lock(account.held_key_mutex);
    account.held_key = HeldPreviousKey{file, key, std::chrono::steady_clock::now()};
}

std::optional<SecretKey> take_previous_key(SharedVault& state, const std::string& file) {
    Account& account = account_of(state);
    std::lock_guard lock(account.held_key_mutex);
    HeldPreviousKey& held = account.held_key;
    std::optional<SecretKey> out;
    if (held.key && held.file == file && std::chrono::steady_clock::now() - held.since < kHoldAtMost) {
        out = std::move(held.key);
    }
    held.key.reset();
    held.file.clear();
    return out;
}

void forget_held_previous_key(SharedVault& state) { (void)take_previous_key(state, std::string()); }

}  // namespace tolvarium
