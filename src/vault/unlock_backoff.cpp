#include "vault/unlock_backoff.hpp"

#include <fmt/format.h>

namespace tolvarium {

std::optional<std::chrono::seconds> backoff_block_for(std::uint32_t failures) {
    using std::chrono::seconds;
    if (failures >= 10) return seconds(300);
    if (failures >= 5) return seconds(30);
    if (failures >= 3) return seconds(5);
    return std::nullopt;
}

std::optional<std::string> backoff_refusal(const Vault& vault, WallTime now) {
    const auto& until = vault.locked_until();
    if (!until || now >= *until) return std::nullopt;
    const auto left = std::chrono::duration_cast<std::chrono::seconds>(*until - now);
    return fmt::format("Demasiados intentos fallidos. Espera {}s antes de intentarlo de nuevo.", left.count());
}

namespace {

// Sets the block that the current failure count calls for, starting at `now`.
void apply_block(Vault& vault, WallTime now) {
    if (auto block = backoff_block_for(vault.failed_attempts())) vault.set_backoff(vault.failed_attempts(), now + *block);
}

void add_failure(Vault& vault) {
    if (vault.failed_attempts() < UINT32_MAX) vault.set_backoff(vault.failed_attempts() + 1, vault.locked_until());
}

}  // namespace

std::expected<UnlockAttempt, std::string> admit_unlock_attempt(Vault& vault, WallTime now) {
    if (auto refusal = backoff_refusal(vault, now)) return std::unexpected(std::move(*refusal));
    UnlockAttempt attempt{vault.locked_until(), std::nullopt};
    add_failure(vault);
    if (backoff_block_for(vault.failed_attempts())) {
        apply_block(vault, now);
        attempt.locked_until_set = vault.locked_until();
    }
    return attempt;
}

void settle_wrong_password(Vault& vault, WallTime now) {
    if (vault.failed_attempts() == 0) add_failure(vault);
    apply_block(vault, now);
}

void settle_unlock_success(Vault& vault) {
    vault.set_backoff(0, std::nullopt);
}

void withdraw_unlock_attempt(Vault& vault, const UnlockAttempt& attempt) {
    const std::uint32_t failures = vault.failed_attempts() > 0 ? vault.failed_attempts() - 1 : 0;
    const bool own_block = attempt.locked_until_set && vault.locked_until() == attempt.locked_until_set;
    vault.set_backoff(failures, own_block ? attempt.locked_until_before : vault.locked_until());
}

}  // namespace tolvarium
