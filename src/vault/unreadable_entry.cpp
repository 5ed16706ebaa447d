#include "vault/unreadable_entry.hpp"

#include "support/crypto/wipe.hpp"
#include "vault/stored_field.hpp"

namespace tolvarium {

bool entry_opens_under(const Entry& stored, FieldCipher& cipher) {
    const std::pair<const std::string*, StoredColumn> fields[] = {
        {&stored.title, StoredColumn::Text},         {&stored.username, StoredColumn::Text},
        {&stored.url, StoredColumn::Text},           {&stored.notes, StoredColumn::Text},
        {&stored.custom_fields, StoredColumn::CustomFields}, {&stored.tags, StoredColumn::Text},
        {&stored.password_enc, StoredColumn::Text},  {&stored.totp_secret, StoredColumn::Text},
    };
    for (const auto& [field, column] : fields) {
        if (is_clear_by_design(*field, column)) continue;
        std::string plain;
        const bool opens = cipher.decrypt_into(*field, plain);
        wipe(plain);
        return opens;
    }
    return true;
}

}  // namespace tolvarium
