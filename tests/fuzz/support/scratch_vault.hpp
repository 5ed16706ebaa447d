#pragma once
// A vault on a fresh database in a temporary folder, unlocked with a fixed key (no key
// derivation), removed when destroyed: what the targets that need a store run against, and what
// the seed writers fill with sample entries to export them.

#include <memory>
#include <vector>

#include "helpers/temp_dir.hpp"
#include "vault/entry_input.hpp"
#include "vault/secret_key.hpp"
#include "vault/vault.hpp"

namespace tolvarium::fuzz {

// The fixed key of every scratch vault (and of the backup target's payloads).
SecretKey scratch_key();

// Entries with the texts the readers find hardest: delimiters, quotes, line breaks of both
// kinds, white space only, non-ASCII, TOTP secrets, custom fields and tags, a secure note.
std::vector<EntryInput> sample_entries();

class ScratchVault {
public:
    // Throws std::runtime_error when the database cannot be made: a harness cannot go on.
    ScratchVault();

    // Adds each input through the ordinary entry addition; throws when one is refused.
    void add(const std::vector<EntryInput>& inputs);

    // Runs `work(Vault&)` holding the Vault lock, as every holder of the state does.
    template <typename Work>
    decltype(auto) locked(Work&& work) {
        auto vault = shared->lock();
        return work(*vault);
    }

    testing::TempDir dir;
    std::shared_ptr<SharedVault> shared;
};

}  // namespace tolvarium::fuzz
