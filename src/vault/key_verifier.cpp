// Vault::verify_key and Vault::is_initialized: telling a right master password from a wrong one
// without reading any entry.
#include <string>

#include "vault/field_cipher.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

bool Vault::verify_key(const SecretKey& candidate) {
    auto stmt = conn_.prepare("SELECT value FROM settings WHERE key=?1");
    if (!stmt || !stmt->bind(1, std::string_view("verifier"))) return false;
    auto row = stmt->step();
    // A database failure is not "no verifier": it must never let an unchecked key in.
    if (!row) return false;
    if (!*row) return true;
    auto stored = stmt->column_text(0);
    if (!stored) return false;
    if (stored->empty()) return true;
    auto plain = decrypt_field(*stored, candidate);
    return plain && *plain == kVerifierPlaintext;
}

bool Vault::is_initialized() { return get_setting("salt").has_value() && get_setting("verifier").has_value(); }

}  // namespace tolvarium
