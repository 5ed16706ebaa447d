#include "helpers/fake_backend.hpp"

#include <algorithm>
#include <cctype>

#include "support/rfc3339.hpp"
#include "support/uuid.hpp"

namespace tolvarium::testing {
namespace {

using nlohmann::json;

HttpResponse reply(long status, const json& body) { return HttpResponse{status, body.dump()}; }

HttpResponse auth_refusal(long status, const std::string& error_code, const std::string& message) {
    return reply(status, {{"code", status}, {"error_code", error_code}, {"msg", message}});
}

HttpResponse rest_refusal(long status, const std::string& code, const std::string& message) {
    return reply(status, {{"code", code}, {"details", nullptr}, {"hint", nullptr}, {"message", message}});
}

HttpResponse row_policy_refusal(const std::string& table) {
    return rest_refusal(403, "42501", "new row violates row-level security policy for table \"" + table + "\"");
}

std::string text_of(const json& row, const char* key) {
    auto found = row.find(key);
    return found != row.end() && found->is_string() ? found->get<std::string>() : "";
}

// A row the policies let `user` reach: the anonymous key reaches none.
auto owned_by(const std::string& user, const char* owner_column) {
    return [&user, owner_column](const json& row) { return !user.empty() && text_of(row, owner_column) == user; };
}

}  // namespace

std::string FakeBackend::add_account(const std::string& email, const std::string& secret, bool confirmed) {
    std::lock_guard lock(mutex_);
    Account account{make_uuid_v4(), email, secret, confirmed};
    accounts_[account.id] = account;
    return account.id;
}

void FakeBackend::add_discord_link(const std::string& user_id, const std::string& discord_user_id,
                                   const std::string& discord_username) {
    std::lock_guard lock(mutex_);
    tables_["discord_links"].push_back(
        {{"user_id", user_id}, {"discord_user_id", discord_user_id}, {"discord_username", discord_username}});
}

json FakeBackend::table_rows(const std::string& table) const {
    std::lock_guard lock(mutex_);
    auto found = tables_.find(table);
    return found == tables_.end() ? json::array() : found->second;
}

BackendReply FakeBackend::unserved() {
    return std::unexpected(CloudError::server("the in-memory backend does not serve this endpoint"));
}

// ---- account API ----

BackendReply FakeBackend::issue_session(const Account& account) const {
    const std::string access = "fake-access-" + std::to_string(++issued_);
    const std::string refresh = "fake-refresh-" + std::to_string(issued_);
    tokens_[access] = account.id;
    tokens_[refresh] = account.id;
    return reply(200, {{"access_token", access},
                       {"token_type", "bearer"},
                       {"expires_in", 3600},
                       {"refresh_token", refresh},
                       {"user", {{"id", account.id}, {"email", account.email}}}});
}

BackendReply FakeBackend::password_grant(const std::string& email, const std::string& secret) const {
    std::lock_guard lock(mutex_);
    if (email.empty() || secret.empty()) return auth_refusal(400, "validation_failed", "missing email or phone");
    auto account = std::find_if(accounts_.begin(), accounts_.end(),
                                [&](const auto& item) { return item.second.email == email; });
    if (account == accounts_.end() || account->second.secret != secret) {
        return auth_refusal(400, "invalid_credentials", "Invalid login credentials");
    }
    if (!account->second.confirmed) return auth_refusal(400, "email_not_confirmed", "Email not confirmed");
    return issue_session(account->second);
}

BackendReply FakeBackend::refresh_grant(const std::string& refresh_token) const {
    std::lock_guard lock(mutex_);
    auto found = refresh_token.starts_with("fake-refresh-") ? tokens_.find(refresh_token) : tokens_.end();
    if (found == tokens_.end()) {
        return reply(400, {{"error", "invalid_grant"},
                           {"error_description", "Invalid Refresh Token: Refresh Token Not Found"}});
    }
    const Account account = accounts_.at(found->second);
    tokens_.erase(found);  // a refresh token is spent by its use
    return issue_session(account);
}

BackendReply FakeBackend::get_user(const std::string& access_token) const {
    std::lock_guard lock(mutex_);
    if (access_token.empty()) return auth_refusal(401, "no_authorization", "This endpoint requires a Bearer token");
    auto found = access_token.starts_with("fake-access-") ? tokens_.find(access_token) : tokens_.end();
    if (found == tokens_.end()) {
        return auth_refusal(403, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is malformed");
    }
    const Account& account = accounts_.at(found->second);
    return reply(200, {{"id", account.id}, {"email", account.email}, {"factors", json::array()}});
}

// ---- table API ----

BackendReply FakeBackend::as_caller(const std::string& access_token,
                                    const std::function<BackendReply(const std::string& user)>& act) const {
    std::lock_guard lock(mutex_);
    if (access_token.empty()) return act("");
    auto found = access_token.starts_with("fake-access-") ? tokens_.find(access_token) : tokens_.end();
    if (found == tokens_.end()) return rest_refusal(401, "PGRST301", "JWSError (JWSInvalidSignature)");
    return act(found->second);
}

json FakeBackend::take_rows(const std::string& table, const std::function<bool(const json&)>& match) const {
    json taken = json::array();
    auto& rows = tables_[table];
    if (!rows.is_array()) rows = json::array();
    std::erase_if(rows.get_ref<json::array_t&>(), [&](const json& row) {
        if (!match(row)) return false;
        taken.push_back(row);
        return true;
    });
    return taken;
}

json FakeBackend::change_rows(const std::string& table, const std::function<bool(const json&)>& match,
                              const json& fields) const {
    json changed = json::array();
    auto& rows = tables_[table];
    if (!rows.is_array()) rows = json::array();
    for (auto& row : rows) {
        if (!match(row)) continue;
        row.update(fields);
        changed.push_back(row);
    }
    return changed;
}

json FakeBackend::own_rows(const std::string& table, const std::string& owner_column, const std::string& user) const {
    json rows = json::array();
    for (const auto& row : tables_[table]) {
        if (owned_by(user, owner_column.c_str())(row)) rows.push_back(row);
    }
    return rows;
}

void FakeBackend::bump_revision(const std::string& user_id) const { ++revisions_[user_id]; }

// ---- profile ----

BackendReply FakeBackend::insert_profile(const std::string& access_token, const json& row) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty() || text_of(row, "id") != user) return row_policy_refusal("user_profiles");
        // Merging into an existing row; the reply carries nothing.
        if (change_rows("user_profiles", owned_by(user, "id"), row).empty()) tables_["user_profiles"].push_back(row);
        return HttpResponse{201, ""};
    });
}

BackendReply FakeBackend::select_profile(const std::string& access_token, const std::string& user_id,
                                         std::string_view columns) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json out = json::array();
        for (const auto& row : own_rows("user_profiles", "id", user)) {
            if (text_of(row, "id") != user_id) continue;
            json picked = json::object();
            for (std::string_view rest = columns; !rest.empty();) {
                const auto comma = rest.find(',');
                const std::string column(rest.substr(0, comma));
                picked[column] = row.value(column, json(nullptr));
                rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
            }
            out.push_back(picked);
            break;
        }
        return reply(200, out);
    });
}

BackendReply FakeBackend::update_profile(const std::string& access_token, const std::string& user_id,
                                         const json& fields) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        auto mine = owned_by(user, "id");
        return reply(200, change_rows("user_profiles", [&](const json& row) {
                         return mine(row) && user == user_id;
                     }, fields));
    });
}

// ---- entries ----

BackendReply FakeBackend::list_entries_after(const std::string& access_token, const std::string& after_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json rows = own_rows("vault_entries", "user_id", user);
        auto& items = rows.get_ref<json::array_t&>();
        std::erase_if(items, [&](const json& row) { return !after_id.empty() && text_of(row, "id") <= after_id; });
        std::sort(items.begin(), items.end(),
                  [](const json& a, const json& b) { return text_of(a, "id") < text_of(b, "id"); });
        if (items.size() > kVaultListingPageSize) items.resize(kVaultListingPageSize);
        return reply(200, rows);
    });
}

BackendReply FakeBackend::get_entries(const std::string& access_token, const std::vector<std::string>& ids) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json out = json::array();
        for (const auto& row : own_rows("vault_entries", "user_id", user)) {
            if (std::find(ids.begin(), ids.end(), text_of(row, "id")) != ids.end()) out.push_back(row);
        }
        return reply(200, out);
    });
}

BackendReply FakeBackend::get_entry(const std::string& access_token, const std::string& entry_id) const {
    return get_entries(access_token, {entry_id});
}

BackendReply FakeBackend::post_entries(const std::string& access_token, const json& rows) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        const json batch = rows.is_array() ? rows : json::array({rows});
        // One statement: a row the table or its policies refuse refuses the whole batch.
        for (const auto& row : batch) {
            for (const char* column : {"title_enc", "username_enc", "password_enc", "url_enc", "notes_enc"}) {
                if (!row.contains(column) || row[column].is_null()) {
                    return rest_refusal(400, "23502", std::string("null value in column \"") + column +
                                                          "\" of relation \"vault_entries\" violates not-null constraint");
                }
            }
            if (user.empty() || text_of(row, "user_id") != user) return row_policy_refusal("vault_entries");
        }
        const json defaults = {{"custom_fields_enc", ""}, {"tags_enc", ""}, {"totp_secret_enc", ""},
                               {"entry_type", "password"}, {"category", "General"}, {"is_deleted", false},
                               {"client_updated_at", nullptr}};
        json stored = json::array();
        for (const json& given : batch) {
            json row = defaults;
            row.update(given);
            if (text_of(row, "id").empty()) row["id"] = make_uuid_v4();
            row["created_at"] = now_rfc3339();
            row["updated_at"] = now_rfc3339();
            tables_["vault_entries"].push_back(row);
            bump_revision(user);
            stored.push_back(row);
        }
        return reply(201, stored);
    });
}

BackendReply FakeBackend::patch_entry(const std::string& access_token, const std::string& entry_id, const json& fields,
                                      bool return_rows) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        auto mine = owned_by(user, "user_id");
        json changed = change_rows("vault_entries", [&](const json& row) {
            return mine(row) && text_of(row, "id") == entry_id;
        }, fields);
        for (std::size_t n = 0; n < changed.size(); ++n) bump_revision(user);
        if (!return_rows) return HttpResponse{204, ""};
        return reply(200, changed);
    });
}

BackendReply FakeBackend::delete_all_entries(const std::string& access_token, const std::string& user_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        auto mine = owned_by(user, "user_id");
        json taken = take_rows("vault_entries", [&](const json& row) { return mine(row) && user == user_id; });
        for (std::size_t n = 0; n < taken.size(); ++n) bump_revision(user);
        return HttpResponse{204, ""};
    });
}

BackendReply FakeBackend::account_revision(const std::string& access_token) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json rows = json::array();
        if (auto found = revisions_.find(user); found != revisions_.end()) rows.push_back({{"revision", found->second}});
        return reply(200, rows);
    });
}

// ---- key check ----

BackendReply FakeBackend::get_key_check(const std::string& access_token, const std::string& user_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json out = json::array();
        for (const auto& row : own_rows("vault_key_checks", "user_id", user)) {
            if (text_of(row, "user_id") == user_id) out.push_back({{"key_check", row["key_check"]}, {"epoch", row["epoch"]}});
        }
        return reply(200, out);
    });
}

BackendReply FakeBackend::insert_key_check(const std::string& access_token, const json& row) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty() || text_of(row, "user_id") != user) return row_policy_refusal("vault_key_checks");
        const std::string check = text_of(row, "key_check");
        if (check.empty() || check.size() > 200) {
            return rest_refusal(400, "23514",
                                "new row for relation \"vault_key_checks\" violates check constraint "
                                "\"vault_key_checks_key_check_check\"");
        }
        // A check that exists already is kept as it is: the first device's check stands.
        if (own_rows("vault_key_checks", "user_id", user).empty()) {
            tables_["vault_key_checks"].push_back({{"user_id", user}, {"key_check", check}, {"epoch", 1}});
            bump_revision(user);
        }
        return HttpResponse{201, ""};
    });
}

BackendReply FakeBackend::publish_key_check(const std::string& access_token, const json& arguments) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty()) return rest_refusal(401, "42501", "permission denied for function publish_vault_key_check");
        const std::string check = text_of(arguments, "p_key_check");
        if (check.empty() || check.size() > 200) return rest_refusal(400, "22023", "invalid key check");
        const json sealed = arguments.value("p_previous_key_sealed", json(nullptr));
        if (sealed.is_string() && (sealed.get<std::string>().empty() || sealed.get<std::string>().size() > 200)) {
            return rest_refusal(400, "22023", "invalid sealed key");
        }
        const json expected_epoch = arguments.value("p_expected_epoch", json(nullptr));
        const json expected_check = arguments.value("p_expected_check", json(nullptr));
        json current = own_rows("vault_key_checks", "user_id", user);
        std::int64_t epoch = 1;
        if (current.empty()) {
            if (expected_epoch != json(0) || !expected_check.is_null()) {
                return reply(200, {{"published", false}, {"epoch", 0}, {"key_check", nullptr}});
            }
            tables_["vault_key_checks"].push_back({{"user_id", user}, {"key_check", check}, {"epoch", 1}});
        } else {
            const json& row = current[0];
            if (row["epoch"] != expected_epoch || row["key_check"] != expected_check) {
                return reply(200, {{"published", false}, {"epoch", row["epoch"]}, {"key_check", row["key_check"]}});
            }
            epoch = row["epoch"].get<std::int64_t>() + 1;
            change_rows("vault_key_checks", owned_by(user, "user_id"), {{"key_check", check}, {"epoch", epoch}});
        }
        bump_revision(user);
        take_rows("vault_key_chain", [&](const json& link) {
            return text_of(link, "user_id") == user && link["epoch"] == epoch;
        });
        tables_["vault_key_chain"].push_back({{"user_id", user}, {"epoch", epoch}, {"previous_key_sealed", sealed}});
        return reply(200, {{"published", true}, {"epoch", epoch}});
    });
}

BackendReply FakeBackend::get_key_chain(const std::string& access_token, const std::string& user_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json out = json::array();
        for (const auto& link : own_rows("vault_key_chain", "user_id", user)) {
            if (text_of(link, "user_id") == user_id) {
                out.push_back({{"epoch", link["epoch"]}, {"previous_key_sealed", link["previous_key_sealed"]}});
            }
        }
        auto& items = out.get_ref<json::array_t&>();
        std::sort(items.begin(), items.end(), [](const json& a, const json& b) { return a["epoch"] > b["epoch"]; });
        return reply(200, out);
    });
}

// ---- recovery codes ----

BackendReply FakeBackend::store_recovery_codes(const std::string& access_token, const json& codes,
                                               long long key_epoch) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty()) return rest_refusal(401, "42501", "permission denied for function store_recovery_codes");
        if (!codes.is_array()) return rest_refusal(400, "22023", "p_codes must be an array");
        const long long current = current_key_epoch(user);
        if (!codes.empty() && key_epoch != current) return rest_refusal(400, "P0001", "stale key epoch");
        // Every code of the account is retired; the new ones (or old ones given again) live.
        const std::size_t changed = change_rows("recovery_codes", owned_by(user, "user_id"), {{"retired", true}}).size();
        for (std::size_t n = 0; n < changed; ++n) bump_revision(user);
        for (const auto& code : codes) {
            const std::string hash = text_of(code, "code_hash");
            take_rows("recovery_codes", [&](const json& row) {
                return text_of(row, "user_id") == user && text_of(row, "code_hash") == hash;
            });
            tables_["recovery_codes"].push_back({{"user_id", user},
                                                 {"code_hash", hash},
                                                 {"sealed", code.value("sealed", json(nullptr))},
                                                 {"key_epoch", current},
                                                 {"spent", false},
                                                 {"retired", false}});
            bump_revision(user);
        }
        return HttpResponse{204, ""};
    });
}

BackendReply FakeBackend::unspent_recovery_codes(const std::string& access_token) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty()) return rest_refusal(401, "42501", "permission denied for function unspent_recovery_codes");
        const long long current = current_key_epoch(user);
        int live = 0;
        for (const auto& row : own_rows("recovery_codes", "user_id", user)) {
            if (row["spent"] != true && row["retired"] != true && row.value("key_epoch", 0LL) >= current) ++live;
        }
        return reply(200, live);
    });
}

BackendReply FakeBackend::spend_recovery_code(const std::string& email, const std::string& code_hash) const {
    std::lock_guard lock(mutex_);
    auto lower = [](std::string text) {
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        return text;
    };
    std::string trimmed = email;
    trimmed.erase(0, trimmed.find_first_not_of(' '));
    trimmed.erase(trimmed.find_last_not_of(' ') + 1);
    const std::string address = lower(trimmed);
    auto account = std::find_if(accounts_.begin(), accounts_.end(),
                                [&](const auto& item) { return lower(item.second.email) == address; });
    const std::string user = account == accounts_.end() ? "" : account->first;
    // A right code first; an address without codes or without an account is answered as a wrong code.
    const long long current = user.empty() ? 0 : current_key_epoch(user);
    for (auto& row : tables_["recovery_codes"]) {
        if (user.empty() || text_of(row, "user_id") != user || text_of(row, "code_hash") != code_hash) continue;
        if (row["spent"] == true) return reply(200, {{"status", "spent"}});
        if (row["retired"] == true || row.value("key_epoch", 0LL) < current) return reply(200, {{"status", "retired"}});
        row["spent"] = true;
        bump_revision(user);
        return reply(200, {{"status", "ok"}, {"sealed", row["sealed"]}});
    }
    if (++recovery_attempts_[address] > 10) return reply(200, {{"status", "too_many"}});
    return reply(200, {{"status", "wrong"}});
}

long long FakeBackend::current_key_epoch(const std::string& user) const {
    for (const auto& row : own_rows("vault_key_checks", "user_id", user)) return row.value("epoch", 0LL);
    return 0;
}

// ---- Discord ----

BackendReply FakeBackend::get_discord_link(const std::string& access_token) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json out = json::array();
        for (const auto& row : own_rows("discord_links", "user_id", user)) {
            out.push_back({{"discord_user_id", row["discord_user_id"]}, {"discord_username", row["discord_username"]}});
            break;
        }
        return reply(200, out);
    });
}

BackendReply FakeBackend::delete_discord_link(const std::string& access_token, const std::string& user_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        auto mine = owned_by(user, "user_id");
        return reply(200, take_rows("discord_links", [&](const json& row) { return mine(row) && user == user_id; }));
    });
}

// ---- sends ----

BackendReply FakeBackend::insert_send(const std::string& access_token, const json& row) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        if (user.empty() || text_of(row, "creator_id") != user) return row_policy_refusal("password_sends");
        json stored = row;
        stored["id"] = make_uuid_v4();
        stored["view_count"] = 0;
        stored["created_at"] = now_rfc3339();
        tables_["password_sends"].push_back(stored);
        return reply(201, json::array({stored}));
    });
}

BackendReply FakeBackend::list_sends(const std::string& access_token) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        json rows = own_rows("password_sends", "creator_id", user);
        auto& items = rows.get_ref<json::array_t&>();
        std::stable_sort(items.begin(), items.end(), [](const json& a, const json& b) {
            return text_of(a, "created_at") > text_of(b, "created_at");
        });
        return reply(200, rows);
    });
}

BackendReply FakeBackend::delete_send(const std::string& access_token, const std::string& send_id) const {
    return as_caller(access_token, [&](const std::string& user) -> BackendReply {
        auto mine = owned_by(user, "creator_id");
        return reply(200, take_rows("password_sends", [&](const json& row) {
                         return mine(row) && text_of(row, "id") == send_id;
                     }));
    });
}

}  // namespace tolvarium::testing
