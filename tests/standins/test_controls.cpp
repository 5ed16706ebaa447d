#include "test_controls.hpp"

#include "account_transaction.hpp"
#include "auth_accounts.hpp"
#include "http_reply.hpp"
#include "pwned_hash.hpp"
#include "rpc_functions.hpp"
#include "totp.hpp"
#include "support/base64.hpp"

#include <algorithm>
#include <set>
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
    const TableInfo* description = state.schema.table(table);
    if (!description) return json::array();
    // Oldest first, where the table knows when a row was made.
    const std::string made = description->has("created_at") ? "created_at" : description->has("joined_at") ? "joined_at" : "";
    const auto rows = state.store.query("SELECT coalesce(json_agg(_t" + (made.empty() ? "" : " ORDER BY _t." + quote_identifier(made)) +
                                        "), '[]'::json) AS rows FROM public." + quote_identifier(table) + " _t");
    return rows.at(0)["rows"];
}

std::expected<json, std::string> control_insert_row(ServiceState& state, const std::string& table, const json& row) {
    const TableInfo* description = state.schema.table(table);
    if (!description) return std::unexpected("no table " + table);
    if (!row.is_object() || row.empty()) return std::unexpected("a row is an object with at least one column");
    std::string columns;
    for (const auto& [name, value] : row.items()) {
        if (!description->has(name)) return std::unexpected("no column " + name + " in " + table);
        columns += (columns.empty() ? "" : ", ") + quote_identifier(name);
    }
    // As the database's owner: the policies do not apply, the table's checks and triggers do.
    const std::string target = "public." + quote_identifier(table);
    auto inserted = state.store.run("INSERT INTO " + target + " (" + columns + ") SELECT " + columns +
                                        " FROM json_populate_record(NULL::" + target + ", $1::json) RETURNING to_json(" +
                                        target + ".*) AS row",
                                    {row.dump()});
    if (!inserted) return std::unexpected(inserted.error().message);
    return inserted->rows.at(0)["row"];
}

std::string control_configure_feed(ServiceState& state, const json& settings) {
    if (!settings.is_object()) return "the feed settings must be a JSON object";
    UpdateFeedState& feed = state.feed;
    static const std::set<std::string> flags = {"available", "tamper_signature", "prehashed"};
    static const std::set<std::string> texts = {"version", "notes", "package", "package_base64", "signed_by"};
    for (const auto& [key, value] : settings.items()) {
        if (flags.contains(key) && !value.is_boolean()) return "\"" + key + "\" must be true or false";
        if (texts.contains(key) && !value.is_string()) return "\"" + key + "\" must be a text";
        if (key == "truncate_at" && !value.is_null() && !value.is_number_unsigned()) {
            return "\"truncate_at\" must be a number of bytes or null";
        }
        if (!flags.contains(key) && !texts.contains(key) && key != "truncate_at") return "unknown feed setting \"" + key + "\"";
    }
    const std::string signed_by = settings.value("signed_by", feed.signed_by);
    if (signed_by != "feed" && signed_by != "other" && signed_by != "none") {
        return "\"signed_by\" must be \"feed\", \"other\" or \"none\"";
    }
    std::optional<std::string> package;
    if (settings.contains("package_base64")) {
        auto decoded = base64_decode(settings["package_base64"].get<std::string>());
        if (!decoded) return "\"package_base64\" is not Base64: " + decoded.error();
        package = std::string(decoded->begin(), decoded->end());
    }
    feed.available = settings.value("available", feed.available);
    feed.tamper_signature = settings.value("tamper_signature", feed.tamper_signature);
    feed.prehashed = settings.value("prehashed", feed.prehashed);
    feed.signed_by = signed_by;
    feed.version = settings.value("version", feed.version);
    feed.notes = settings.value("notes", feed.notes);
    feed.package = package.value_or(settings.value("package", feed.package));
    if (settings.contains("truncate_at")) {
        feed.truncate_at = settings["truncate_at"].is_null() ? std::nullopt
                                                              : std::optional<std::size_t>(settings["truncate_at"].get<std::size_t>());
    }
    return {};
}

json feed_info(ServiceState& state) {
    const std::string file = state.feed.key->public_key_file();
    return {{"pubkey", base64_encode(file)},
            {"pubkey_file", file},
            {"token", state.update_token},
            {"available", state.feed.available},
            {"signed_by", state.feed.signed_by},
            {"prehashed", state.feed.prehashed},
            {"tamper_signature", state.feed.tamper_signature},
            {"truncate_at", state.feed.truncate_at ? json(*state.feed.truncate_at) : json(nullptr)},
            {"version", state.feed.version},
            {"notes", state.feed.notes},
            {"manifest_url", state.base_url + "/feed/latest.json"}};
}

std::expected<json, std::string> control_accept_invitation(ServiceState& state, const std::string& token) {
    const auto invitations = state.store.query("SELECT invitee_email FROM public.team_invitations WHERE token = ?", {token});
    if (invitations.empty()) return std::unexpected("no invitation has that token");
    const auto user = find_user_by_email(state, invitations[0]["invitee_email"].get<std::string>());
    if (!user) return std::unexpected("no account has the invited e-mail");
    // The invitee opens the invitation page signed in: the backend's function does the rest.
    auto accepted = call_function(state, request_claims((*user)["id"].get<std::string>()), "accept_team_invitation",
                                  {{"p_token", token}});
    if (!accepted) return std::unexpected(accepted.error().message);
    return *accepted;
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
