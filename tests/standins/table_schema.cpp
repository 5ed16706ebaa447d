#include "table_schema.hpp"

#include "support/rfc3339.hpp"

#include <regex>

namespace tolvarium::standins {

namespace {

ColumnSpec id_column() { return {"id", ColumnType::uuid, false, std::nullopt, true, false}; }
ColumnSpec text(const char* name, bool nullable = true) { return {name, ColumnType::text, nullable}; }
ColumnSpec uuid(const char* name, bool nullable = false) { return {name, ColumnType::uuid, nullable}; }
ColumnSpec now(const char* name) { return {name, ColumnType::timestamp, false, std::nullopt, false, true}; }
ColumnSpec time(const char* name) { return {name, ColumnType::timestamp, true}; }

std::vector<TableSpec> make_tables() {
    std::vector<TableSpec> tables;
    tables.push_back({"user_profiles",
                      {uuid("id"), text("enc_salt"), text("display_name"), text("avatar_url"),
                       text("recovery_codes_json"), now("created_at"), now("updated_at")},
                      {"id"}, {}, ""});
    tables.push_back({"vault_entries",
                      {id_column(), uuid("user_id"), text("title_enc", false), text("username_enc", false),
                       text("password_enc", false), text("url_enc", false), text("notes_enc", false),
                       text("custom_fields_enc"), text("tags_enc"), text("totp_secret_enc"),
                       {"entry_type", ColumnType::text, false, nlohmann::json("password")},
                       {"category", ColumnType::text, true},
                       time("client_updated_at"),
                       {"is_deleted", ColumnType::boolean, false, nlohmann::json(false)},
                       now("created_at"), now("updated_at")},
                      {"id"}, {}, ""});
    tables.push_back({"password_sends",
                      {id_column(), uuid("creator_id"), text("name"), text("data_enc", false),
                       time("expires_at"), {"max_views", ColumnType::integer, true},
                       {"view_count", ColumnType::integer, false, nlohmann::json(0)}, now("created_at")},
                      {"id"}, {}, ""});
    tables.push_back({"discord_links",
                      {uuid("user_id"), text("discord_user_id", false), text("discord_username"), now("created_at")},
                      {"user_id"}, {}, ""});
    tables.push_back({"team_categories",
                      {id_column(), uuid("owner_id"), text("name", false), text("enc_key", false), now("created_at")},
                      {"id"}, {}, ""});
    tables.push_back({"team_members",
                      {id_column(), uuid("team_category_id"), uuid("member_id"),
                       {"role", ColumnType::text, false, nlohmann::json("member")}, now("joined_at")},
                      {"id"}, {{"team_category_id", "member_id"}}, "team_category_id"});
    tables.push_back({"team_entries",
                      {id_column(), uuid("team_category_id"), uuid("created_by"), text("title"),
                       text("data_enc", false), now("created_at"), now("updated_at")},
                      {"id"}, {}, "team_category_id"});
    tables.push_back({"team_invitations",
                      {id_column(), uuid("team_category_id"), text("invitee_email", false), text("token", false),
                       {"status", ColumnType::text, false, nlohmann::json("pending")}, uuid("invited_by", true),
                       now("created_at")},
                      {"id"}, {{"team_category_id", "invitee_email"}}, "team_category_id"});
    tables.push_back({"team_audit_log",
                      {id_column(), uuid("team_category_id"), uuid("actor_id", true), text("actor_label"),
                       text("action", false), text("target_label"),
                       {"details", ColumnType::json, true, nlohmann::json::object()}, now("created_at")},
                      {"id"}, {}, "team_category_id"});
    return tables;
}

}  // namespace

const ColumnSpec* TableSpec::column(const std::string& wanted) const {
    for (const auto& c : columns) {
        if (c.name == wanted) return &c;
    }
    return nullptr;
}

std::vector<std::vector<std::string>> TableSpec::keys() const {
    std::vector<std::vector<std::string>> out{primary_key};
    out.insert(out.end(), unique.begin(), unique.end());
    return out;
}

const std::vector<TableSpec>& all_tables() {
    static const std::vector<TableSpec> tables = make_tables();
    return tables;
}

const TableSpec* find_table(const std::string& name) {
    for (const auto& t : all_tables()) {
        if (t.name == name) return &t;
    }
    return nullptr;
}

bool value_fits(ColumnType type, const nlohmann::json& value) {
    static const std::regex uuid_form("[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
    switch (type) {
    case ColumnType::text: return value.is_string();
    case ColumnType::uuid: return value.is_string() && std::regex_match(value.get<std::string>(), uuid_form);
    case ColumnType::timestamp: {
        // The database also takes a time without an offset (read as UTC).
        static const std::regex local_form(R"(\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?)");
        return value.is_string() && (parse_rfc3339(value.get<std::string>()).has_value() ||
                                     std::regex_match(value.get<std::string>(), local_form));
    }
    case ColumnType::boolean: return value.is_boolean();
    case ColumnType::integer: return value.is_number_integer();
    case ColumnType::json: return true;
    }
    return false;
}

std::string type_name(ColumnType type) {
    switch (type) {
    case ColumnType::text: return "text";
    case ColumnType::uuid: return "uuid";
    case ColumnType::timestamp: return "timestamp with time zone";
    case ColumnType::boolean: return "boolean";
    case ColumnType::integer: return "integer";
    case ColumnType::json: return "jsonb";
    }
    return "text";
}

}  // namespace tolvarium::standins
