#include "commands/vault_commands.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <string_view>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/key_change_unlock.hpp"
#include "cloud/auth/pending_second_factor.hpp"

namespace tolvarium::commands {
namespace {

// Settings the front end has no business reading: credentials that would let a page script act
// as the user elsewhere.
constexpr std::array<std::string_view, 4> kUnreadableSettings = {kStoredRefreshToken, "extension_token",
                                                                 "recovery_codes_json", "recovery_codes_pending"};
// Settings whose change from a page would break the vault's key check, move it to another
// account's file or plant credentials.
constexpr std::array<std::string_view, 7> kUnwritableSettings = {
    "salt", "verifier", kStoredEncSalt, kStoredRefreshToken, kStoredUserId, "extension_token",
    "recovery_codes_json"};

template <std::size_t N>
bool listed(const std::array<std::string_view, N>& keys, std::string_view key) {
    return std::find(keys.begin(), keys.end(), key) != keys.end();
}

constexpr std::int64_t kDefaultAccessLogLimit = 200;

}  // namespace

void vault_lock(SharedVault& state) {
    forget_held_previous_key(state);
    drop_waiting_sign_in(state);  // its key must not outlive the lock in memory
    auto vault = state.lock();
    vault->clear_key();
    vault->clear_session();
}

CommandResult<void> vault_setup(const std::string& password, SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->init(password));
}

CommandResult<void> vault_reset(SharedVault& state) {
    auto vault = state.lock();
    return as_command_result(vault->reset());
}

bool vault_is_locked(SharedVault& state) {
    auto vault = state.lock();
    return vault->is_locked();
}

bool vault_is_initialized(SharedVault& state) {
    auto vault = state.lock();
    return vault->is_initialized();
}

CommandResult<std::vector<AccessLogEntry>> get_access_log(std::optional<std::int64_t> limit, SharedVault& state) {
    auto vault = state.lock();
    auto rows = vault->list_access_log(limit.value_or(kDefaultAccessLogLimit));
    if (!rows) return std::unexpected(rows.error().text());
    return std::move(*rows);
}

CommandResult<void> clear_access_log(SharedVault& state) {
    auto vault = state.lock();
    if (auto cleared = vault->clear_access_log(); !cleared) return std::unexpected(cleared.error().text());
    return {};
}

CommandResult<std::optional<std::string>> vault_get_setting(const std::string& key, SharedVault& state) {
    auto vault = state.lock();
    if (listed(kUnreadableSettings, key)) {
        return std::unexpected(fmt::format("El ajuste {} es confidencial y no se puede leer", key));
    }
    return vault->get_setting(key);
}

CommandResult<void> vault_set_setting(const std::string& key, const std::string& value, SharedVault& state) {
    auto vault = state.lock();
    if (listed(kUnwritableSettings, key)) {
        return std::unexpected(fmt::format("El ajuste {} está protegido y no se puede modificar", key));
    }
    if (auto stored = vault->set_setting(key, value); !stored) return std::unexpected(stored.error().text());
    return {};
}

}  // namespace tolvarium::commands
