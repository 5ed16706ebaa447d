#include "vault/entry.hpp"

#include "vault/field_cipher.hpp"

namespace tolvarium {

void write_json(JsonWriter& out, const Entry& entry) {
    out.begin_object();
    out.key("id");
    out.integer(entry.id);
    out.key("title");
    out.text(entry.title);
    out.key("username");
    out.text(entry.username);
    out.key("password_enc");
    out.text(entry.password_enc);
    out.key("url");
    out.text(entry.url);
    out.key("notes");
    out.text(entry.notes);
    out.key("category");
    out.text(entry.category);
    out.key("created_at");
    out.text(entry.created_at);
    out.key("updated_at");
    out.text(entry.updated_at);
    out.key("cloud_id");
    out.optional_text(entry.cloud_id);
    out.key("client_updated_at");
    out.text(entry.client_updated_at);
    out.key("is_deleted");
    out.boolean(entry.is_deleted);
    out.key("synced_at");
    out.optional_text(entry.synced_at);
    out.key("is_favorite");
    out.boolean(entry.is_favorite);
    out.key("entry_type");
    out.text(entry.entry_type);
    out.key("has_totp");
    out.boolean(entry.has_totp);
    out.key("custom_fields");
    out.text(entry.custom_fields);
    out.key("tags");
    out.text(entry.tags);
    out.key("last_used_at");
    out.optional_text(entry.last_used_at);
    out.end_object();
}

std::string serialize_entries(const std::vector<Entry>& entries) { return write_json_array(entries); }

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
