#pragma once
// A vault of many entries of mixed kinds, built once per size and kept for the whole run:
// 70 % logins, 15 % notes, 10 % cards, 5 % identities, with categories, tags, custom fields,
// TOTP secrets and non-ASCII titles spread over them, every secret field encrypted under the
// vault key exactly as stored entries are. Rows are written with plain SQL so that building the
// fixture does not depend on (or measure) the code under test.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <string>

#include "vault/vault.hpp"

namespace tolvarium::bench {

class LargeVault {
public:
    explicit LargeVault(std::size_t entries);
    ~LargeVault();
    LargeVault(const LargeVault&) = delete;
    LargeVault& operator=(const LargeVault&) = delete;

    Vault& vault() { return vault_; }
    // A copy: require_key answers by value, so a reference into it would outlive it.
    SecretKey key() const { return *vault_.require_key(); }
    const std::filesystem::path& folder() const { return folder_; }
    std::size_t size() const { return entries_; }

private:
    std::filesystem::path folder_;
    std::size_t entries_;
    Vault vault_;
};

// A new, empty, unlocked vault (under the same key) in a folder of its own, removed with it: the
// target of an import.
class EmptyVault {
public:
    EmptyVault();
    ~EmptyVault();
    EmptyVault(const EmptyVault&) = delete;
    EmptyVault& operator=(const EmptyVault&) = delete;

    SharedVault::Guard vault() { return state_->lock(); }
    SharedVault& shared() { return *state_; }

private:
    std::filesystem::path folder_;
    std::unique_ptr<SharedVault> state_;
};

// The shared vault of `entries` entries (built on first use; unlocked).
LargeVault& large_vault(std::size_t entries);

// A search text that hits the titles of about one entry in 25 and no other field, so that most
// entries are tested on all their searchable fields.
inline constexpr std::string_view kSearchText = "banco";

}  // namespace tolvarium::bench
