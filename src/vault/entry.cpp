#include "vault/entry.hpp"

#include "vault/entry_json.hpp"
#include "vault/field_cipher.hpp"
#include "vault/unreadable_entry.hpp"

namespace tolvarium {

void write_json(JsonWriter& out, const Entry& entry) { write_entry_object(out, entry); }

std::string serialize_entries(const std::vector<Entry>& entries) { return write_json_array(entries); }

std::vector<Entry> decrypt_entries(std::vector<Entry> entries, const SecretKey& key) {
    // One cipher for the whole list keeps the key schedule; in place, a field that does not
    // decrypt keeps its stored text and one that does reuses that text's storage.
    FieldCipher cipher(key);
    for (auto& entry : entries) {
        // A field that does not decrypt is left exactly as stored, unless no field of the
        // entry opens (unreadable_entry.hpp).
        bool opened = false;
        for (std::string* field : {&entry.title, &entry.username, &entry.url, &entry.notes, &entry.custom_fields,
                                   &entry.tags}) {
            const bool sealed = looks_sealed(*field);
            const bool opens = cipher.decrypt_in_place(*field);
            opened = opened || (opens && sealed);
        }
        // None opened, so none was replaced: the password and TOTP secret tell the rest.
        if (!opened && !entry_opens_under(entry, cipher)) mark_unreadable(entry);
    }
    return entries;
}

}  // namespace tolvarium
