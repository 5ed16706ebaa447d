#include "cloud/auth/stored_session_info.hpp"

#include "vault/vault.hpp"

namespace tolvarium {

std::optional<std::string> filled_setting(SharedVault& shared, std::string_view key_name) {
    auto vault = shared.lock();
    auto value = vault->get_setting(key_name);
    if (!value || value->empty()) return std::nullopt;
    return value;
}

}  // namespace tolvarium
