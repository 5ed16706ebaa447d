#include "vault/entry_list_stamp.hpp"

#include <fmt/format.h>

#include "vault/local_revision.hpp"

namespace tolvarium {

VaultResult<std::string> entry_list_stamp(Vault& vault) {
    if (auto key = vault.require_key(); !key) return std::unexpected(key.error());
    // A file no sync pass has opened yet has no counter: it is made here, as the pass would.
    if (auto made = ensure_local_revision(vault.connection()); !made) {
        return std::unexpected(VaultError::from_db_error(made.error()));
    }
    auto revision = read_local_revision(vault.connection());
    if (!revision) return std::unexpected(VaultError::from_db_error(revision.error()));
    return fmt::format("{}.{}", vault.key_ticket().generation, *revision);
}

}  // namespace tolvarium
