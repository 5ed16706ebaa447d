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

using nlohmann::json;

constexpr const char* kEntryMembers[] = {"title", "username", "password", "url", "notes",
                                         "category", "entry_type", "totp_secret", "custom_fields", "tags"};

std::string member_or(const json& object, const char* name, std::string_view fallback) {
    const auto it = object.find(name);
    if (it != object.end() && it->is_string()) return it->get<std::string>();
    return std::string(fallback);
}

bool has_string(const json& object, const char* name) {
    if (!object.is_object()) return false;
    const auto it = object.find(name);
    return it != object.end() && it->is_string();
}

std::optional<BackupIdentity> identity_of(const json& element) {
    if (!has_string(element, "id") && !has_string(element, "cloud_id")) return std::nullopt;
    return BackupIdentity{member_or(element, "id", ""), member_or(element, "created_at", ""),
                          member_or(element, "cloud_id", ""), member_or(element, "client_updated_at", "")};
}

// A record is an object holding at least one of the entry's members as a text; anything else
// (a number, a list, `{}`, an object of other members, identity members alone) holds nothing of
// an entry.
bool is_record(const json& element) {
    if (!element.is_object()) return false;
    for (const char* name : kEntryMembers) {
        if (has_string(element, name)) return true;
    }
    return false;
}

BackupEntry entry_of(const json& object) {
    return BackupEntry{
        member_or(object, "title", "Sin título"),
        member_or(object, "username", ""),
        member_or(object, "password", ""),
        member_or(object, "url", ""),
        member_or(object, "notes", ""),
        member_or(object, "category", kDefaultCategory),
        member_or(object, "entry_type", "password"),
        member_or(object, "totp_secret", ""),
        member_or(object, "custom_fields", kNoCustomFields),
        member_or(object, "tags", ""),
        identity_of(object),
    };
}

}  // namespace

std::expected<BackupEntriesRead, std::string> read_backup_entries_json(std::string_view text) {
    BackupEntriesRead read;
    // Each element of the top array is taken as soon as it has been read and then dropped from the
    // parsed tree, so the tree never holds more than one element: a crafted text of a million
    // tiny elements costs its own bytes and the entries it really holds, not a tree of a million
    // nodes besides.
    const json::parser_callback_t take_element = [&read](int depth, json::parse_event_t event, json& parsed) {
        const bool element_done = depth == 1 && (event == json::parse_event_t::value ||
                                                 event == json::parse_event_t::object_end ||
                                                 event == json::parse_event_t::array_end);
        if (!element_done) return true;
        if (is_record(parsed)) {
            read.entries.push_back(entry_of(parsed));
        } else {
            ++read.left_out;
        }
        return false;
    };
    json value;
    try {
        value = json::parse(text, take_element);
    } catch (const json::exception& e) {  // a number too large to hold is out_of_range
        return std::unexpected(std::string(e.what()));
    }
    if (!value.is_array()) {
        return std::unexpected(std::string("invalid type: expected a JSON array of entries, found ") +
                               value.type_name());
    }
    return read;
}

}  // namespace tolvarium
