#pragma once
// The content of an entry as a backup carries it (the ten fields in clear), read from the vault
// and compared, so that a restore can tell an entry the vault already holds from a new one.

#include <optional>
#include <string>
#include <unordered_map>

#include "commands/backup_text.hpp"
#include "vault/entry.hpp"
#include "vault/field_cipher.hpp"
#include "vault/sqlite.hpp"

namespace tolvarium {

// The plain content of a stored entry; none when one of its fields does not decrypt (sealed under
// another key, or damaged): such an entry is never taken for a backed-up one.
std::optional<BackupEntry> plain_content(FieldCipher& cipher, const Entry& stored);

// Whether the ten content fields are equal (the identity is not looked at).
bool same_content(const BackupEntry& a, const BackupEntry& b);

// A digest of the ten content fields, each with its length so that no two contents share one: it
// finds an identical entry without keeping every plaintext of the vault in memory.
std::string content_digest(const BackupEntry& entry);

// The contents of the vault's live entries, each as many times as the vault holds it. Taking one
// uses it up, so a backup that holds an entry twice finds it present only as often as the vault
// holds it. The caller holds the Vault lock while it is read.
class PresentContents {
public:
    static DbResult<PresentContents> read(Connection& conn, const SecretKey& key);

    // True, and one copy used up, when the vault holds an entry of exactly this content.
    bool take(const BackupEntry& entry);

private:
    std::unordered_map<std::string, std::size_t> copies_;
};

}  // namespace tolvarium
