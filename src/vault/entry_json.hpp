#pragma once
// The members of an entry's JSON object, in the one order and spelling the front end reads, for
// every record that carries an entry's fields: an Entry, and a listed entry whose texts are views.

#include "support/json_writer.hpp"

namespace tolvarium {

// The nineteen members in declaration order; absent optionals as null; never totp_secret.
template <typename EntryFields>
void write_entry_object(JsonWriter& out, const EntryFields& entry) {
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

}  // namespace tolvarium
