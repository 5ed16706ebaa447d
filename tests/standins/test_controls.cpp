#include "test_controls.hpp"

#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "pwned_hash.hpp"
#include "rpc_functions.hpp"
#include "table_store.hpp"
#include "totp.hpp"
#include "support/base64.hpp"

#include <algorithm>
#include <cctype>

namespace tolvarium::standins {

using nlohmann::json;

json control_mailbox(ServiceState& state, const std::string& email) { return mailbox_of(state, email); }

std::expected<std::string, std::string> control_create_user(ServiceState& state, const json& description) {
    if (!description.is_object() || !description.value("email", json()).is_string()) return std::unexpected("\"email\" is required");
    const std::string email = normalise_email(description["email"].get<std::string>());
    if (find_user_by_email(state, email)) return std::unexpected("an account with that e-mail exists");
    const std::string password = description.value("password", json()).is_string() ? description["password"].get<std::string>() : "";
    const json metadata = description.value("user_metadata", json::object());
    const auto user = create_user(state, email, password, metadata, description.value("confirmed", true));
    return user["id"].get<std::string>();
}

std::string control_add_breached(ServiceState& state, const json& description) {
    if (!description.is_object() || !description.value("count", json()).is_number_unsigned()) return "\"count\" must be a whole number";
    std::string hash;
    if (description.value("password", json()).is_string()) {
        hash = sha1_upper_hex(description["password"].get<std::string>());
    } else if (description.value("sha1", json()).is_string()) {
        hash = description["sha1"].get<std::string>();
        std::transform(hash.begin(), hash.end(), hash.begin(), [](unsigned char c) { return std::toupper(c); });
        if (hash.size() != 40 || !std::all_of(hash.begin(), hash.end(), [](unsigned char c) { return std::isxdigit(c); })) {
            return "\"sha1\" must be 40 hexadecimal digits";
        }
    } else {
        return "\"password\" or \"sha1\" is required";
    }
    state.pwned[hash] = description["count"].get<std::uint32_t>();
    return {};
}

json control_table_rows(ServiceState& state, const std::string& table) {
    json out = json::array();
    if (const TableSpec* description = find_table(table)) {
        for (const auto& row : load_rows(state, *description)) out.push_back(row.doc);
    }
    return out;
}

std::expected<json, std::string> control_insert_row(ServiceState& state, const std::string& table, const json& row) {
    const TableSpec* description = find_table(table);
    if (!description) return std::unexpected("no table " + table);
    auto doc = checked_values(state, *description, row, true);
    if (!doc) return std::unexpected(doc.error().message);
    if (auto ref = reference_error(state, *description, *doc)) return std::unexpected(ref->message);
    for (const auto& key : description->keys()) {
        if (row_with_key(state, *description, *doc, key)) return std::unexpected(duplicate_key_error(*description, key, *doc).message);
    }
    store_new_row(state, *description, *doc);
    after_insert(state, *description, *doc);
    return *doc;
}

std::string control_configure_feed(ServiceState& state, const json& settings) {
    if (!settings.is_object()) return "the feed settings must be a JSON object";
    UpdateFeedState& feed = state.feed;
    for (const auto& [key, value] : settings.items()) {
        if ((key == "available" || key == "tamper_signature") && !value.is_boolean()) return "\"" + key + "\" must be true or false";
        if ((key == "version" || key == "notes" || key == "package") && !value.is_string()) return "\"" + key + "\" must be a text";
        if (key != "available" && key != "tamper_signature" && key != "version" && key != "notes" && key != "package") {
            return "unknown feed setting \"" + key + "\"";
        }
    }
    feed.available = settings.value("available", feed.available);
    feed.tamper_signature = settings.value("tamper_signature", feed.tamper_signature);
    feed.version = settings.value("version", feed.version);
    feed.notes = settings.value("notes", feed.notes);
    feed.package = settings.value("package", feed.package);
    return {};
}

json feed_info(ServiceState& state) {
    const std::string file = state.feed.key->public_key_file();
    return {{"pubkey", base64_encode(file)},
            {"pubkey_file", file},
            {"token", state.update_token},
            {"available", state.feed.available},
            {"version", state.feed.version},
            {"notes", state.feed.notes},
            {"manifest_url", state.base_url + "/feed/latest.json"}};
}

std::expected<json, std::string> control_accept_invitation(ServiceState& state, const std::string& token) {
    const TableSpec& invitations = *find_table("team_invitations");
    for (auto& row : load_rows(state, invitations)) {
        if (row.doc["token"] != token) continue;
        if (row.doc["status"] != "pending") return std::unexpected("the invitation is not pending");
        const auto user = find_user_by_email(state, row.doc["invitee_email"].get<std::string>());
        if (!user) return std::unexpected("no account has the invited e-mail");
        const json category = row.doc["team_category_id"];
        const std::string uid = (*user)["id"].get<std::string>();
        json member;
        for (const auto& existing : load_rows(state, *find_table("team_members"))) {
            if (existing.doc["team_category_id"] == category && existing.doc["member_id"] == uid) member = existing.doc;
        }
        if (member.is_null()) {
            auto inserted = control_insert_row(state, "team_members", {{"team_category_id", category}, {"member_id", uid}});
            if (!inserted) return std::unexpected(inserted.error());
            member = *inserted;
        }
        row.doc["status"] = "accepted";
        store_row(state, row.seq, row.doc);
        append_audit_row(state, uid, category, "invite_accepted", row.doc["invitee_email"], json::object());
        return member;
    }
    return std::unexpected("no invitation has that token");
}

std::expected<std::string, std::string> control_totp(ServiceState& state, const std::string& factor_id) {
    const auto rows = state.store.query("SELECT secret FROM factors WHERE id = ? AND factor_type = 'totp'", {factor_id});
    if (rows.empty()) return std::unexpected("no TOTP factor has that id");
    const auto secret = base32_decode(rows[0]["secret"].get<std::string>());
    if (!secret) return std::unexpected(secret.error());
    return totp_code(*secret, ServiceState::unix_now());
}

void seed_breached_corpus(ServiceState& state) {
    for (const auto& [password, count] : std::initializer_list<std::pair<const char*, std::uint32_t>>{
             {"password", 1000000}, {"123456", 2000000}, {"qwerty", 500000}, {"contraseña", 20000}}) {
        state.pwned[sha1_upper_hex(password)] = count;
    }
}

}  // namespace tolvarium::standins
