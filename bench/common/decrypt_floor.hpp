#pragma once
// The floor every list of a large vault stands on: read the active rows and decrypt their six
// list fields once. Benches of lists, syncs and unlocks are judged against it at the same size.

#include <cstddef>

#include "common/large_vault.hpp"

namespace tolvarium::bench {

// One pass over the vault's active rows; answers the plaintext bytes, so nothing is optimised out.
std::size_t decrypt_list_rows(LargeVault& large);

}  // namespace tolvarium::bench
