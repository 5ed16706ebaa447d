#include "commands/backup_entry_content.hpp"

#include <tuple>

#include "support/crypto/hashes.hpp"
#include "support/crypto/wipe.hpp"
#include "vault/stored_field.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {

std::optional<BackupEntry> plain_content(FieldCipher& cipher, const Entry& stored) {
    BackupEntry plain;
    const std::tuple<const std::string*, std::string*, StoredColumn> fields[] = {
        {&stored.title, &plain.title, StoredColumn::Text},
        {&stored.username, &plain.username, StoredColumn::Text},
        {&stored.password_enc, &plain.password, StoredColumn::Text},
        {&stored.url, &plain.url, StoredColumn::Text},
        {&stored.notes, &plain.notes, StoredColumn::Text},
        {&stored.totp_secret, &plain.totp_secret, StoredColumn::Text},
        {&stored.custom_fields, &plain.custom_fields, StoredColumn::CustomFields},
        {&stored.tags, &plain.tags, StoredColumn::Text},
    };
    for (const auto& [from, to, column] : fields) {
        auto clear = read_stored_field(cipher, *from, column);
        if (!clear) {
            wipe(plain.password);
            return std::nullopt;
        }
        *to = std::move(*clear);
    }
    plain.category = stored.category;
    plain.entry_type = stored.entry_type;
    return plain;
}

bool same_content(const BackupEntry& a, const BackupEntry& b) {
    return a.title == b.title && a.username == b.username && a.password == b.password && a.url == b.url &&
           a.notes == b.notes && a.category == b.category && a.entry_type == b.entry_type &&
           a.totp_secret == b.totp_secret && a.custom_fields == b.custom_fields && a.tags == b.tags;
}

std::string content_digest(const BackupEntry& entry) {
    std::string joined;
    for (const std::string* field : {&entry.title, &entry.username, &entry.password, &entry.url, &entry.notes,
                                     &entry.category, &entry.entry_type, &entry.totp_secret, &entry.custom_fields,
                                     &entry.tags}) {
        joined += std::to_string(field->size());
        joined += ':';
        joined += *field;
    }
    const auto digest = sha256(std::span(reinterpret_cast<const std::uint8_t*>(joined.data()), joined.size()));
    wipe(joined);
    return std::string(digest.begin(), digest.end());
}

DbResult<PresentContents> PresentContents::read(Connection& conn, const SecretKey& key) {
    auto live = statements::select_active_entries(conn);
    if (!live) return std::unexpected(live.error());
    FieldCipher cipher(key);
    PresentContents present;
    for (const Entry& stored : *live) {
        auto plain = plain_content(cipher, stored);
        if (!plain) continue;
        ++present.copies_[content_digest(*plain)];
        wipe(plain->password);
        wipe(plain->totp_secret);
    }
    return present;
}

bool PresentContents::take(const BackupEntry& entry) {
    const auto it = copies_.find(content_digest(entry));
    if (it == copies_.end() || it->second == 0) return false;
    --it->second;
    return true;
}

}  // namespace tolvarium
