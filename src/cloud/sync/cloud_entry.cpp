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
        auto plain = read_stored_field(cipher, *c.stored, c.column);
        if (!plain) return std::unexpected(CloudError::crypto(fmt::format("{}: {}", c.remote, plain.error())));
        std::string sent;
        if (!plain->empty()) {
            auto enc = cipher.encrypt(*plain);
            if (!enc) return std::unexpected(CloudError::crypto(enc.error()));
            sent = std::move(*enc);
        }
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

CloudResult<EntryColumns> local_columns_from_cloud(const CloudEntry& row, FieldCipher& cipher) {
    EntryColumns columns;
    struct Field {
        const char* remote;
        const std::string* value;
        std::string* local;
    };
    const Field fields[] = {
        {"title_enc", &row.title_enc, &columns.title},
        {"username_enc", &row.username_enc, &columns.username},
        {"password_enc", &row.password_enc, &columns.password_enc},
        {"url_enc", &row.url_enc, &columns.url},
        {"notes_enc", &row.notes_enc, &columns.notes},
        {"custom_fields_enc", &row.custom_fields_enc, &columns.custom_fields},
        {"tags_enc", &row.tags_enc, &columns.tags},
        {"totp_secret_enc", &row.totp_secret_enc, &columns.totp_secret},
    };
    // One buffer carries each plaintext in turn and is zeroed as soon as it has been encrypted
    // again, so no plaintext is left behind in freed memory.
    std::string plain;
    for (const Field& f : fields) {
        if (f.value->empty()) continue;
        if (!cipher.decrypt_into(*f.value, plain)) {
            // decrypt() tells why; the field does not decrypt either way.
            const auto why = cipher.decrypt(*f.value);
            return std::unexpected(CloudError::crypto(fmt::format("{}: {}", f.remote, why ? std::string(kDecryptFailed) : why.error())));
        }
        if (plain.empty()) continue;
        auto enc = cipher.encrypt(plain);
        wipe(plain);
        if (!enc) return std::unexpected(CloudError::crypto(enc.error()));
        *f.local = std::move(*enc);
    }
    columns.entry_type = row.entry_type;
    columns.category = row.category;
    return columns;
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
            rewritten.resize(rewritten.size() - 3);
            while (!rewritten.empty() && rewritten.back() == ' ') rewritten.pop_back();
            rewritten += "+00:00";
        }
    }
    for (std::size_t pos; (pos = rewritten.find('Z')) != std::string::npos;) rewritten.replace(pos, 1, "+00:00");
    return parse_rfc3339(rewritten);
}

}  // namespace tolvarium
