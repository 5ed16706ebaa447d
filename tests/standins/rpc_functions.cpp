#include "rpc_functions.hpp"

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "row_policies.hpp"
#include "table_store.hpp"

namespace tolvarium::standins {

namespace {

using nlohmann::json;

void missing_function(httplib::Response& res, const std::string& name, const json& args) {
    std::string signature;
    for (const auto& [key, value] : args.items()) signature += (signature.empty() ? "" : ", ") + key;
    reply_rest_error(res, 404, "PGRST202",
                     "Could not find the function public." + name + "(" + signature + ") in the schema cache",
                     nullptr, nullptr);
}

bool has_texts(const json& args, std::initializer_list<const char*> keys) {
    for (const char* key : keys) {
        if (!args.contains(key) || !args[key].is_string()) return false;
    }
    return true;
}

std::optional<json> profile_of(ServiceState& state, const std::string& uid) {
    for (auto& row : load_rows(state, *find_table("user_profiles"))) {
        if (row.doc["id"] == uid) return row.doc;
    }
    return std::nullopt;
}

void list_team_members(ServiceState& state, const std::string& uid, const json& args, httplib::Response& res) {
    json out = json::array();
    if (!team_role(state, args["p_category_id"], uid).empty()) {
        for (const auto& row : load_rows(state, *find_table("team_members"))) {
            if (row.doc["team_category_id"] != args["p_category_id"]) continue;
            json member = row.doc;
            const auto user = find_user_by_id(state, row.doc["member_id"].get<std::string>());
            const auto profile = profile_of(state, row.doc["member_id"].get<std::string>());
            member["member_email"] = user ? (*user)["email"] : json();
            member["display_name"] = profile ? profile->value("display_name", json()) : json();
            member["avatar_url"] = profile ? profile->value("avatar_url", json()) : json();
            out.push_back(member);
        }
    }
    reply_json(res, 200, out);
}

void set_team_member_role(ServiceState& state, const std::string& uid, const json& args, httplib::Response& res) {
    const json& category = args["p_category_id"];
    const std::string role = args["p_role"].get<std::string>();
    // The function answers its refusals in its result, not as an error status.
    if (team_role(state, category, uid) != "owner") {
        return reply_json(res, 200, {{"error", "Solo el propietario puede cambiar roles"}});
    }
    if (role != "admin" && role != "member") return reply_json(res, 200, {{"error", "Rol no válido"}});
    const TableSpec& members = *find_table("team_members");
    for (auto& row : load_rows(state, members)) {
        if (row.doc["team_category_id"] != category || row.doc["member_id"] != args["p_member_id"]) continue;
        if (row.doc["role"] == "owner") {
            return reply_json(res, 200, {{"error", "No se puede cambiar el rol del propietario"}});
        }
        row.doc["role"] = role;
        store_row(state, row.seq, row.doc);
        return reply_json(res, 200, {{"success", true}});
    }
    reply_json(res, 200, {{"error", "El usuario no es miembro de esta categoría"}});
}

void log_team_action(ServiceState& state, const std::string& uid, const json& args, httplib::Response& res) {
    if (team_role(state, args["p_category_id"], uid).empty()) {
        return reply_rest_error(res, 403, "42501", "not a member of this team category");
    }
    const json target = args.contains("p_target_label") ? args["p_target_label"] : json();
    const json details = args.contains("p_details") ? args["p_details"] : json::object();
    append_audit_row(state, uid, args["p_category_id"], args["p_action"].get<std::string>(), target, details);
    reply_empty(res, 204);
}

}  // namespace

void append_audit_row(ServiceState& state, const std::string& uid, const json& category_id, const std::string& action,
                      const json& target_label, const json& details) {
    std::string label;
    if (const auto profile = profile_of(state, uid); profile && profile->value("display_name", json()).is_string()) {
        label = (*profile)["display_name"].get<std::string>();
    }
    if (label.empty()) {
        if (const auto user = find_user_by_id(state, uid)) label = (*user)["email"].get<std::string>();
    }
    const TableSpec& audit = *find_table("team_audit_log");
    auto row = checked_values(state, audit,
                              {{"team_category_id", category_id},
                               {"actor_id", uid},
                               {"actor_label", label},
                               {"action", action},
                               {"target_label", target_label.is_string() ? target_label : json()},
                               {"details", details}},
                              true);
    if (row) store_new_row(state, audit, *row);
}

void call_rpc(ServiceState& state, const std::string& uid, const std::string& name, const json& args,
              httplib::Response& res) {
    const bool known = (name == "list_team_members" && has_texts(args, {"p_category_id"})) ||
                       (name == "set_team_member_role" && has_texts(args, {"p_category_id", "p_member_id", "p_role"})) ||
                       (name == "log_team_action" && has_texts(args, {"p_category_id", "p_action"}));
    if (!known) return missing_function(res, name, args);
    if (uid.empty()) return reply_rest_error(res, 401, "42501", "permission denied for function " + name);
    if (name == "list_team_members") return list_team_members(state, uid, args, res);
    if (name == "set_team_member_role") return set_team_member_role(state, uid, args, res);
    log_team_action(state, uid, args, res);
}

}  // namespace tolvarium::standins
