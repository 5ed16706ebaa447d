#pragma once
// The members of an entry's JSON object, in the one order and spelling the front end reads, for
// every record that carries an entry's fields: an Entry, and a listed entry whose texts are views.
// The members are one table, so the object of one entry and the columns of a list (a member's
// values for every entry together) cannot drift apart.

#include <array>
#include <optional>
#include <string_view>

#include "support/json_writer.hpp"

namespace tolvarium {

// One member: its name and how it writes its value from an entry.
template <typename EntryFields>
struct EntryMember {
    std::string_view name;
    void (*write)(JsonWriter& out, const EntryFields& entry);
};

namespace entry_json_detail {

template <typename T>
std::optional<std::string_view> optional_view(const std::optional<T>& value) {
    if (!value) return std::nullopt;
    return std::string_view(*value);
}

}  // namespace entry_json_detail

// The twenty members in declaration order; absent optionals as null; never totp_secret.
template <typename EntryFields>
constexpr std::array<EntryMember<EntryFields>, 20> kEntryMembers = {{
    {"id", [](JsonWriter& o, const EntryFields& e) { o.integer(e.id); }},
    {"title", [](JsonWriter& o, const EntryFields& e) { o.text(e.title); }},
    {"username", [](JsonWriter& o, const EntryFields& e) { o.text(e.username); }},
    {"password_enc", [](JsonWriter& o, const EntryFields& e) { o.text(e.password_enc); }},
    {"url", [](JsonWriter& o, const EntryFields& e) { o.text(e.url); }},
    {"notes", [](JsonWriter& o, const EntryFields& e) { o.text(e.notes); }},
    {"category", [](JsonWriter& o, const EntryFields& e) { o.text(e.category); }},
    {"created_at", [](JsonWriter& o, const EntryFields& e) { o.text(e.created_at); }},
    {"updated_at", [](JsonWriter& o, const EntryFields& e) { o.text(e.updated_at); }},
    {"cloud_id", [](JsonWriter& o, const EntryFields& e) { o.optional_text(entry_json_detail::optional_view(e.cloud_id)); }},
    {"client_updated_at", [](JsonWriter& o, const EntryFields& e) { o.text(e.client_updated_at); }},
    {"is_deleted", [](JsonWriter& o, const EntryFields& e) { o.boolean(e.is_deleted); }},
    {"synced_at", [](JsonWriter& o, const EntryFields& e) { o.optional_text(entry_json_detail::optional_view(e.synced_at)); }},
    {"is_favorite", [](JsonWriter& o, const EntryFields& e) { o.boolean(e.is_favorite); }},
    {"entry_type", [](JsonWriter& o, const EntryFields& e) { o.text(e.entry_type); }},
    {"has_totp", [](JsonWriter& o, const EntryFields& e) { o.boolean(e.has_totp); }},
    {"custom_fields", [](JsonWriter& o, const EntryFields& e) { o.text(e.custom_fields); }},
    {"tags", [](JsonWriter& o, const EntryFields& e) { o.text(e.tags); }},
    {"last_used_at", [](JsonWriter& o, const EntryFields& e) { o.optional_text(entry_json_detail::optional_view(e.last_used_at)); }},
    {"unreadable", [](JsonWriter& o, const EntryFields& e) { o.boolean(e.unreadable); }},
}};

template <typename EntryFields>
void write_entry_object(JsonWriter& out, const EntryFields& entry) {
    out.begin_object();
    for (const auto& member : kEntryMembers<EntryFields>) {
        out.key(member.name);
        member.write(out, entry);
    }
    out.end_object();
}

}  // namespace tolvarium
