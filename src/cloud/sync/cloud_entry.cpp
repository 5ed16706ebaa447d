/*
 * Carries an entry between the vault and the backend by opening each secret field and sealing it
 * again with one cipher. The functions that take a key only build a FieldCipher and pass on to the
 * overloads that do the work. Download and remote_fields_open walk the same field table, so they
 * cover the same columns; upload has its own because it also needs each stored column's kind. A
 * field that fails ends the conversion with an error and no partial result. Timestamp reading
 * shares nothing with the rest.
 */
#include "cloud/sync/cloud_entry.hpp"

#include <fmt/format.h>

#include "support/crypto/wipe.hpp"
#include "vault/field_cipher.hpp"
#include "vault/stored_field.hpp"

namespace tolvarium {

CloudResult<nlohmann::json> cloud_payload_from_entry(const std::string& user_id, const Entry& entry,
                                                     const SecretKey& key) {
    FieldCipher cipher(key);
    return cloud_payload_from_entry(user_id, entry, cipher);
}

CloudResult<nlohmann::json> cloud_payload_from_entry(const std::string& user_id, const Entry& entry,
                                                     FieldCipher& cipher) {
    struct Column {
        const char* remote;
        const std::string* stored;
        StoredColumn column;
    };
    const Column columns[] = {
        {"title_enc", &entry.title, StoredColumn::Text},
        {"username_enc", &entry.username, StoredColumn::Text},
        {"password_enc", &entry.password_enc, StoredColumn::Text},
        {"url_enc", &entry.url, StoredColumn::Text},
        {"notes_enc", &entry.notes, StoredColumn::Text},
        {"custom_fields_enc", &entry.custom_fields, StoredColumn::CustomFields},
        {"tags_enc", &entry.tags, StoredColumn::Text},
        {"totp_secret_enc", &entry.totp_secret, StoredColumn::Text},
    };
    nlohmann::json body = nlohmann::json::object();  // std::map: keys written in ascending order
    for (const Column& c : columns) {
        // The kind matters for custom_fields: its unencrypted default "[]" reads as two characters
        // of text, not as empty, so it is encrypted below and sent as ciphertext.
        auto plain = read_stored_field(cipher, *c.stored, c.column);
        if (!plain) return std::unexpected(CloudError::crypto(fmt::format("{}: {}", c.remote, plain.error())));
        std::string sent;
        if (!plain->empty()) {
            auto enc = cipher.encrypt(*plain);
            if (!enc) return std::unexpected(CloudError::crypto(enc.error()));
            sent = std::move(*enc);
        }
        // The key goes out even when the field is empty, as "", so a cleared field differs from
        // one left out.
        body[c.remote] = std::move(sent);
    }
    body["user_id"] = user_id;
    body["entry_type"] = entry.entry_type;
    body["category"] = entry.category;
    body["client_updated_at"] = entry.client_updated_at;
    body["is_deleted"] = entry.is_deleted;
    return body;
}

CloudResult<EntryColumns> local_columns_from_cloud(const CloudEntry& row, const SecretKey& key) {
    FieldCipher cipher(key);
    return local_columns_from_cloud(row, cipher);
}

// The order decides which field an error names when several fail. The size is fixed at 8, so
// removing an element without lowering it would leave null member pointers at the end.
const std::array<CloudSealedField, 8> kCloudSealedFields = {{
    {"title_enc", &CloudEntry::title_enc, &EntryColumns::title},
    {"username_enc", &CloudEntry::username_enc, &EntryColumns::username},
    {"password_enc", &CloudEntry::password_enc, &EntryColumns::password_enc},
    {"url_enc", &CloudEntry::url_enc, &EntryColumns::url},
    {"notes_enc", &CloudEntry::notes_enc, &EntryColumns::notes},
    {"custom_fields_enc", &CloudEntry::custom_fields_enc, &EntryColumns::custom_fields},
    {"tags_enc", &CloudEntry::tags_enc, &EntryColumns::tags},
    {"totp_secret_enc", &CloudEntry::totp_secret_enc, &EntryColumns::totp_secret},
}};

CloudResult<EntryColumns> local_columns_from_cloud(const CloudEntry& row, FieldCipher& cipher) {
    EntryColumns columns;
    // One buffer carries each plaintext in turn and is zeroed as soon as it has been encrypted
    // again, so no plaintext is left behind in freed memory.
    std::string plain;
    for (const CloudSealedField& f : kCloudSealedFields) {
        const std::string& value = row.*f.remote;
        if (value.empty()) continue;
        if (!cipher.decrypt_into(value, plain)) {
            wipe(plain);
            // decrypt() tells why; the field does not decrypt either way.
            const auto why = cipher.decrypt(value);
            // If the second decryption were to succeed there would be no error text to read, hence
            // the fixed kDecryptFailed.
            return std::unexpected(CloudError::crypto(fmt::format("{}: {}", f.column, why ? std::string(kDecryptFailed) : why.error())));
        }
        if (plain.empty()) continue;
        auto sealed = cipher.encrypt_into(plain, columns.*f.local);
        // Wiped before the result is looked at, so the error return leaves no plaintext in the
        // buffer either.
        wipe(plain);
        if (!sealed) return std::unexpected(CloudError::crypto(sealed.error()));
    }
    // The deletion flag and client time are not carried over here; callers take them from the row.
    columns.entry_type = row.entry_type;
    columns.category = row.category;
    return columns;
}

bool remote_fields_open(const CloudEntry& row, FieldCipher& cipher) {
    std::string plain;
    bool open = true;
    for (const CloudSealedField& f : kCloudSealedFields) {
        if (!cipher.decrypt_into(row.*f.remote, plain)) {
            open = false;
            // Leaves the loop instead of returning, so the buffer is wiped on failure too.
            break;
        }
    }
    wipe(plain);
    return open;
}

std::optional<SystemTime> parse_sync_timestamp(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    if (auto t = parse_rfc3339(*text)) return t;
    std::string rewritten = *text;
    // "UTC" in any letter case stands for the zero offset.
    if (rewritten.size() >= 3) {
        std::string tail = rewritten.substr(rewritten.size() - 3);
        for (char& c : tail) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (tail == "UTC") {
            // Text ending in "10:00:00 utc" loses the three letters and the space before them,
            // then ends in "10:00:00+00:00".
            rewritten.resize(rewritten.size() - 3);
            while (!rewritten.empty() && rewritten.back() == ' ') rewritten.pop_back();
            rewritten += "+00:00";
        }
    }
    // Ends because the replacement holds no Z.
    for (std::size_t pos; (pos = rewritten.find('Z')) != std::string::npos;) rewritten.replace(pos, 1, "+00:00");
    return parse_rfc3339(rewritten);
}

}  // namespace tolvarium
