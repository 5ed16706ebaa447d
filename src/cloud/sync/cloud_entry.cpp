#include "cloud/sync/cloud_entry.hpp"

#include <fmt/format.h>

#include <set>

#include "vault/field_cipher.hpp"

namespace tolvarium {
namespace {

constexpr std::string_view kDefaultEntryType = "password";
constexpr std::string_view kClearCustomFieldsDefault = "[]";

std::string refusal(std::string_view why) { return fmt::format("{}: expected {}", why, CloudEntry::expecting); }

// Reads one object into a row; the first violation answers its text.
std::expected<CloudEntry, std::string> read_row(const nlohmann::json& object) {
    if (!object.is_object()) return std::unexpected(refusal("invalid type: not an object"));
    CloudEntry row;
    row.entry_type = std::string(kDefaultEntryType);
    auto text = [&](const char* name, std::string& out, bool required) -> std::optional<std::string> {
        const auto it = object.find(name);
        if (it == object.end()) {
            if (required) return refusal(fmt::format("missing field `{}`", name));
            return std::nullopt;
        }
        if (!it->is_string()) return refusal(fmt::format("invalid type for `{}`", name));
        out = it->get<std::string>();
        return std::nullopt;
    };
    struct Field {
        const char* name;
        std::string* out;
        bool required;
    };
    const Field fields[] = {
        {"id", &row.id, true},
        {"user_id", &row.user_id, true},
        {"title_enc", &row.title_enc, true},
        {"username_enc", &row.username_enc, true},
        {"password_enc", &row.password_enc, true},
        {"url_enc", &row.url_enc, true},
        {"notes_enc", &row.notes_enc, true},
        {"custom_fields_enc", &row.custom_fields_enc, false},
        {"tags_enc", &row.tags_enc, false},
        {"totp_secret_enc", &row.totp_secret_enc, false},
        {"entry_type", &row.entry_type, false},
        {"category", &row.category, true},
    };
    for (const Field& f : fields) {
        if (auto bad = text(f.name, *f.out, f.required)) return std::unexpected(*bad);
    }
    if (const auto it = object.find("client_updated_at"); it != object.end() && !it->is_null()) {
        if (!it->is_string()) return std::unexpected(refusal("invalid type for `client_updated_at`"));
        row.client_updated_at = it->get<std::string>();
    }
    const auto deleted = object.find("is_deleted");
    if (deleted == object.end()) return std::unexpected(refusal("missing field `is_deleted`"));
    if (!deleted->is_boolean()) return std::unexpected(refusal("invalid type for `is_deleted`"));
    row.is_deleted = deleted->get<bool>();
    return row;
}

// The plaintext of a stored secret column; the clear column default of custom_fields reads as
// itself, anything else that does not decrypt is an error.
std::expected<std::string, std::string> stored_plaintext(FieldCipher& cipher, const std::string& stored,
                                                         bool clear_default_allowed) {
    if (stored.empty()) return std::string();
    auto plain = cipher.decrypt(stored);
    if (!plain && clear_default_allowed && stored == kClearCustomFieldsDefault) return stored;
    return plain;
}

}  // namespace

std::expected<std::vector<CloudEntry>, std::string> parse_cloud_entries(std::string_view body) {
    // nlohmann keeps the last of two equal keys silently; the listing refuses them instead.
    std::vector<std::set<std::string>> keys_per_object;
    std::optional<std::string> duplicate;
    const auto watch = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& value) {
        using E = nlohmann::json::parse_event_t;
        if (event == E::object_start) keys_per_object.emplace_back();
        else if (event == E::object_end && !keys_per_object.empty()) keys_per_object.pop_back();
        else if (event == E::key && !keys_per_object.empty()) {
            const std::string key = value.get<std::string>();
            if (!keys_per_object.back().insert(key).second && !duplicate) duplicate = key;
        }
        return true;
    };
    nlohmann::json doc = nlohmann::json::parse(body.begin(), body.end(), watch, false);
    if (doc.is_discarded()) return std::unexpected(std::string("error decoding response body: invalid JSON"));
    if (duplicate) return std::unexpected(refusal(fmt::format("duplicate field `{}`", *duplicate)));
    if (!doc.is_array()) return std::unexpected(refusal("invalid type: expected a sequence"));
    std::vector<CloudEntry> rows;
    rows.reserve(doc.size());
    for (const auto& element : doc) {
        auto row = read_row(element);
        if (!row) return std::unexpected(row.error());
        rows.push_back(std::move(*row));
    }
    return rows;
}

CloudResult<nlohmann::json> cloud_payload_from_entry(const std::string& user_id, const Entry& entry,
                                                     const SecretKey& key) {
    FieldCipher cipher(key);
    struct Column {
        const char* remote;
        const std::string* stored;
        bool clear_default_allowed;
    };
    const Column columns[] = {
        {"title_enc", &entry.title, false},
        {"username_enc", &entry.username, false},
        {"password_enc", &entry.password_enc, false},
        {"url_enc", &entry.url, false},
        {"notes_enc", &entry.notes, false},
        {"custom_fields_enc", &entry.custom_fields, true},
        {"tags_enc", &entry.tags, false},
        {"totp_secret_enc", &entry.totp_secret, false},
    };
    nlohmann::json body = nlohmann::json::object();  // std::map: keys written in ascending order
    for (const Column& c : columns) {
        auto plain = stored_plaintext(cipher, *c.stored, c.clear_default_allowed);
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
    for (const Field& f : fields) {
        if (f.value->empty()) continue;
        auto plain = cipher.decrypt(*f.value);
        if (!plain) return std::unexpected(CloudError::crypto(fmt::format("{}: {}", f.remote, plain.error())));
        if (plain->empty()) continue;
        auto enc = cipher.encrypt(*plain);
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
