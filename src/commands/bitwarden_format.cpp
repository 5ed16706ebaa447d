#include "commands/bitwarden_format.hpp"

#include <nlohmann/json.hpp>
#include "vault/entry.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

constexpr std::uint64_t kLogin = 1;
constexpr std::uint64_t kSecureNote = 2;

const json* member(const json& object, const char* name) {
    if (!object.is_object()) return nullptr;
    const auto it = object.find(name);
    return it == object.end() ? nullptr : &*it;
}

std::string string_member(const json* object, const char* name, std::string_view fallback = "") {
    if (object) {
        if (const json* value = member(*object, name); value && value->is_string()) return value->get<std::string>();
    }
    return std::string(fallback);
}

// The item's kind when it is a non-negative whole JSON number; strings and fractions do not count.
std::optional<std::uint64_t> item_type(const json& item) {
    const json* type = member(item, "type");
    if (!type) return std::nullopt;
    if (type->is_number_unsigned()) return type->get<std::uint64_t>();
    return std::nullopt;
}

std::string first_uri(const json* login) {
    const json* uris = login ? member(*login, "uris") : nullptr;
    if (!uris || !uris->is_array() || uris->empty()) return "";
    return string_member(&uris->front(), "uri");
}

}  // namespace

std::expected<std::vector<EntryInput>, std::string> read_bitwarden_export(std::string_view content) {
    json root;
    try {
        root = json::parse(content);
    } catch (const json::exception& e) {  // a number too large to hold is out_of_range, not parse_error
        return std::unexpected(std::string("JSON inválido: ") + e.what());
    }
    const json* items = member(root, "items");
    if (!items || !items->is_array()) return std::unexpected(std::string("Formato Bitwarden no reconocido (falta 'items')"));

    std::vector<EntryInput> entries;
    for (const json& item : *items) {
        if (!item.is_object()) continue;
        const auto type = item_type(item);
        if (type != kLogin && type != kSecureNote) continue;
        EntryInput entry;
        entry.title = string_member(&item, "name", "Sin título");
        entry.notes = string_member(&item, "notes");
        entry.category = std::string(kDefaultCategory);
        if (*type == kLogin) {
            const json* login = member(item, "login");
            entry.username = string_member(login, "username");
            entry.password = string_member(login, "password");
            entry.url = first_uri(login);
            entry.totp_secret = string_member(login, "totp");
            entry.entry_type = "password";
        } else {
            entry.entry_type = "note";
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

}  // namespace tolvarium
