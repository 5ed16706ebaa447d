#include "vault/unreadable_entry.hpp"

#include "support/base64.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {
namespace {

// Base64 of a 12-byte nonce and a 16-byte tag around an empty body: no field is shorter.
constexpr std::size_t kShortestSealed = 40;

}  // namespace

bool looks_sealed(std::string_view stored) {
    return stored.size() >= kShortestSealed && is_canonical_base64(stored);
}

bool field_opens(FieldCipher& cipher, std::string_view stored) {
    std::string plain;
    const bool opens = cipher.decrypt_into(stored, plain);
    wipe(plain);
    return opens;
}

bool entry_opens_under(const Entry& stored, FieldCipher& cipher) {
    const std::string* fields[] = {&stored.title, &stored.username, &stored.url, &stored.notes,
                                   &stored.custom_fields, &stored.tags, &stored.password_enc, &stored.totp_secret};
    bool any_sealed = false;
    for (const std::string* field : fields) {
        if (!looks_sealed(*field)) continue;
        any_sealed = true;
        if (field_opens(cipher, *field)) return true;
    }
    return !any_sealed;
}

}  // namespace tolvarium
