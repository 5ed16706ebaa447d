#include "vault/entry.hpp"

#include "vault/field_cipher.hpp"

namespace tolvarium {

namespace {
nlohmann::ordered_json optional_text(const std::optional<std::string>& value) {
    if (!value) return nullptr;
    return *value;
}
}  // namespace

nlohmann::ordered_json to_json(const Entry& entry) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    out["id"] = entry.id;
    out["title"] = entry.title;
    out["username"] = entry.username;
    out["password_enc"] = entry.password_enc;
    out["url"] = entry.url;
    out["notes"] = entry.notes;
    out["category"] = entry.category;
    out["created_at"] = entry.created_at;
    out["updated_at"] = entry.updated_at;
    out["cloud_id"] = optional_text(entry.cloud_id);
    out["client_updated_at"] = entry.client_updated_at;
    out["is_deleted"] = entry.is_deleted;
    out["synced_at"] = optional_text(entry.synced_at);
    out["is_favorite"] = entry.is_favorite;
    out["entry_type"] = entry.entry_type;
    out["has_totp"] = entry.has_totp;
    out["custom_fields"] = entry.custom_fields;
    out["tags"] = entry.tags;
    out["last_used_at"] = optional_text(entry.last_used_at);
    return out;
}

std::string serialize_entries(const std::vector<Entry>& entries) {
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const auto& entry : entries) list.push_back(to_json(entry));
    return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::vector<Entry> decrypt_entries(std::vector<Entry> entries, const SecretKey& key) {
    // One cipher for the whole list keeps the key schedule; in place, a field that does not
    // decrypt keeps its stored text and one that does reuses that text's storage.
    FieldCipher cipher(key);
    for (auto& entry : entries) {
        // A field that does not decrypt is left exactly as stored.
        for (std::string* field : {&entry.title, &entry.username, &entry.url, &entry.notes, &entry.custom_fields,
                                   &entry.tags}) {
            (void)cipher.decrypt_in_place(*field);
        }
    }
    return entries;
}

}  // namespace tolvarium
