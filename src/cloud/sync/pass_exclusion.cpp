#include "cloud/sync/pass_exclusion.hpp"

#include "vault/vault.hpp"

namespace tolvarium {

PassExclusion& pass_exclusion_of(SharedVault& state) { return state.attached<PassExclusion>(); }

}  // namespace tolvarium
