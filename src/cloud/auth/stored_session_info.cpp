#include "cloud/auth/stored_session_info.hpp"

#include "vault/vault.hpp"

namespace tolvarium {

std::optional<std::string> vault_get_stored_session_info(SharedVault& shared) {
    auto vault = shared.lock();
    auto email = vault->get_setting("cloud_email");
    if (!email || email->empty()) return std::nullopt;
    return email;
}

}  // namespace tolvarium
