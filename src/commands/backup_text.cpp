#include "commands/backup_text.hpp"

#include <nlohmann/json.hpp>
#include "vault/entry.hpp"

namespace tolvarium {

std::string join_backup_text(char version, std::string_view salt_base64, std::string_view payload) {
    std::string out;
    out.reserve(kBackupMagic.size() + salt_base64.size() + payload.size() + 4);
    out += kBackupMagic;
    out += '.';
    out += version;
    out += '.';
    out += salt_base64;
    out += '.';
    out += payload;
    return out;
}

std::optional<BackupTextParts> split_backup_text(std::string_view content, std::string_view version) {
    std::string_view parts[3];
    std::string_view rest = content;
    for (auto& part : parts) {
        const auto dot = rest.find('.');
        if (dot == std::string_view::npos) return std::nullopt;
        part = rest.substr(0, dot);
        rest.remove_prefix(dot + 1);
    }
    if (parts[0] != kBackupMagic || parts[1] != version) return std::nullopt;
    return BackupTextParts{parts[2], rest};
}

std::string write_backup_entries_json(const std::vector<BackupEntry>& entries, BackupMembers members) {
    // nlohmann::json keeps object members in a std::map, which writes them in byte order.
    nlohmann::json array = nlohmann::json::array();
    for (const auto& e : entries) {
        nlohmann::json object = {{"title", e.title},
                                 {"username", e.username},
                                 {"password", e.password},
                                 {"url", e.url},
                                 {"notes", e.notes},
                                 {"category", e.category},
                                 {"entry_type", e.entry_type},
                                 {"totp_secret", e.totp_secret},
                                 {"custom_fields", e.custom_fields},
                                 {"tags", e.tags}};
        if (members == BackupMembers::ContentAndIdentity && e.identity) {
            object["id"] = e.identity->id;
            object["created_at"] = e.identity->created_at;
            object["cloud_id"] = e.identity->cloud_id;
            object["client_updated_at"] = e.identity->client_updated_at;
        }
        array.push_back(std::move(object));
    }
    return array.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

std::string member_or(const nlohmann::json& object, const char* name, std::string_view fallback) {
    if (object.is_object()) {
        const auto it = object.find(name);
        if (it != object.end() && it->is_string()) return it->get<std::string>();
    }
    return std::string(fallback);
}

bool has_string(const nlohmann::json& object, const char* name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && it->is_string();
}

std::optional<BackupIdentity> identity_of(const nlohmann::json& element) {
    if (!has_string(element, "id") && !has_string(element, "cloud_id")) return std::nullopt;
    return BackupIdentity{member_or(element, "id", ""), member_or(element, "created_at", ""),
                          member_or(element, "cloud_id", ""), member_or(element, "client_updated_at", "")};
}

}  // namespace

std::expected<std::vector<BackupEntry>, std::string> read_backup_entries_json(std::string_view json) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(json);
    } catch (const nlohmann::json::exception& e) {  // a number too large to hold is out_of_range
        return std::unexpected(std::string(e.what()));
    }
    if (!value.is_array()) {
        return std::unexpected(std::string("invalid type: expected a JSON array of entries, found ") +
                               value.type_name());
    }
    std::vector<BackupEntry> entries;
    entries.reserve(value.size());
    for (const auto& element : value) {
        entries.push_back(BackupEntry{
            member_or(element, "title", "Sin título"),
            member_or(element, "username", ""),
            member_or(element, "password", ""),
            member_or(element, "url", ""),
            member_or(element, "notes", ""),
            member_or(element, "category", kDefaultCategory),
            member_or(element, "entry_type", "password"),
            member_or(element, "totp_secret", ""),
            member_or(element, "custom_fields", kNoCustomFields),
            member_or(element, "tags", ""),
            identity_of(element),
        });
    }
    return entries;
}

}  // namespace tolvarium
