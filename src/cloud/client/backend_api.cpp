#include "cloud/client/backend_api.hpp"

#include <fmt/format.h>

#include "support/http/percent_encoding.hpp"

namespace tolvarium {
namespace {

using nlohmann::json;

const HttpHeader kReturnRowsHeader{"Prefer", "return=representation"};

std::string eq(std::string_view value) { return "eq." + percent_encode(value); }

// percent_encode leaves dots alone; a segment of dots would climb out of /factors.
std::string factor_path(std::string_view factor_id, std::string_view tail = "") {
    std::string segment;
    for (char c : percent_encode(factor_id)) {
        if (c == '.') segment += "%2E";
        else segment.push_back(c);
    }
    return "/factors/" + segment + std::string(tail);
}

// The keyset page after `after_id`: id order, kTeamPageSize rows.
std::string team_page_query(const std::string& after_id) {
    std::string query = fmt::format("order=id.asc&limit={}", kTeamPageSize);
    if (!after_id.empty()) query += "&id=gt." + percent_encode(after_id);
    return query;
}

std::string_view table_name(TeamCategoryTable table) {
    switch (table) {
        case TeamCategoryTable::Entries: return "team_entries";
        case TeamCategoryTable::Invitations: return "team_invitations";
        case TeamCategoryTable::AuditLog: return "team_audit_log";
    }
    return "team_entries";
}

std::string team_entry_filter(const std::string& entry_id, const std::string& category_id) {
    return "/team_entries?id=" + eq(entry_id) + "&team_category_id=" + eq(category_id);
}

}  // namespace

HttpBackendApi HttpBackendApi::from_environment(std::chrono::milliseconds timeout) {
    return HttpBackendApi(BackendClient::create(timeout));
}

// ---- account API ----

BackendReply HttpBackendApi::password_grant(const std::string& email, const std::string& secret) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/token?grant_type=password"), std::nullopt,
                        json{{"email", email}, {"password", secret}});
}

BackendReply HttpBackendApi::refresh_grant(const std::string& refresh_token) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/token?grant_type=refresh_token"), std::nullopt,
                        json{{"refresh_token", refresh_token}});
}

BackendReply HttpBackendApi::pkce_grant(const std::string& auth_code, const std::string& code_verifier) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/token?grant_type=pkce"), std::nullopt,
                        json{{"auth_code", auth_code}, {"code_verifier", code_verifier}});
}

BackendReply HttpBackendApi::get_user(const std::string& access_token) const {
    return client_.send(HttpMethod::Get, client_.auth_url("/user"), access_token);
}

BackendReply HttpBackendApi::update_user(const std::string& access_token, const json& fields) const {
    return client_.send(HttpMethod::Put, client_.auth_url("/user"), access_token, fields);
}

BackendReply HttpBackendApi::sign_up(const json& body) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/signup"), std::nullopt, body);
}

BackendReply HttpBackendApi::sign_out(const std::string& access_token) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/logout?scope=local"), access_token);
}

BackendReply HttpBackendApi::send_mailed_code(const json& body) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/otp"), std::nullopt, body);
}

BackendReply HttpBackendApi::send_recovery_mail(const json& body) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/recover"), std::nullopt, body);
}

BackendReply HttpBackendApi::verify_mailed_code(const json& body) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/verify"), std::nullopt, body);
}

BackendReply HttpBackendApi::enroll_factor(const std::string& access_token, const json& body) const {
    return client_.send(HttpMethod::Post, client_.auth_url("/factors"), access_token, body);
}

BackendReply HttpBackendApi::challenge_factor(const std::string& access_token, const std::string& factor_id) const {
    return client_.send(HttpMethod::Post, client_.auth_url(factor_path(factor_id, "/challenge")), access_token);
}

BackendReply HttpBackendApi::verify_factor(const std::string& access_token, const std::string& factor_id,
                                           const std::string& challenge_id, const std::string& code) const {
    return client_.send(HttpMethod::Post, client_.auth_url(factor_path(factor_id, "/verify")), access_token,
                        json{{"challenge_id", challenge_id}, {"code", code}});
}

BackendReply HttpBackendApi::remove_factor(const std::string& access_token, const std::string& factor_id) const {
    return client_.send(HttpMethod::Delete, client_.auth_url(factor_path(factor_id)), access_token);
}

// ---- profile ----

BackendReply HttpBackendApi::insert_profile(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/user_profiles"), access_token, row,
                        {{"Prefer", "return=minimal,resolution=merge-duplicates"}});
}

BackendReply HttpBackendApi::select_profile(const std::string& access_token, const std::string& user_id,
                                            std::string_view columns) const {
    return client_.send(HttpMethod::Get,
                        client_.rest_url(fmt::format("/user_profiles?id={}&select={}&limit=1", eq(user_id), columns)),
                        access_token);
}

BackendReply HttpBackendApi::update_profile(const std::string& access_token, const std::string& user_id,
                                            const json& fields) const {
    return client_.send(HttpMethod::Patch, client_.rest_url("/user_profiles?id=" + eq(user_id)), access_token, fields,
                        {kReturnRowsHeader});
}

// ---- vault ----

BackendReply HttpBackendApi::list_entries_after(const std::string& access_token, const std::string& after_id) const {
    std::string path = fmt::format("/vault_entries?select=*&order=id.asc&limit={}", kVaultListingPageSize);
    if (!after_id.empty()) path += "&id=gt." + percent_encode(after_id);
    return client_.send(HttpMethod::Get, client_.rest_url(path), access_token, std::nullopt, {}, kListingReplyLimit);
}

BackendReply HttpBackendApi::get_entries(const std::string& access_token, const std::vector<std::string>& ids) const {
    std::string list;
    for (const auto& id : ids) list += (list.empty() ? "" : ",") + percent_encode(id);
    return client_.send(HttpMethod::Get, client_.rest_url("/vault_entries?select=*&id=in.(" + list + ")"), access_token,
                        std::nullopt, {}, kListingReplyLimit);
}

BackendReply HttpBackendApi::get_entry(const std::string& access_token, const std::string& entry_id) const {
    return client_.send(HttpMethod::Get, client_.rest_url("/vault_entries?select=*&id=" + eq(entry_id)), access_token);
}

BackendReply HttpBackendApi::post_entries(const std::string& access_token, const json& rows) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/vault_entries"), access_token, rows, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::patch_entry(const std::string& access_token, const std::string& entry_id,
                                         const json& fields, bool return_rows) const {
    std::vector<HttpHeader> extra;
    if (return_rows) extra.push_back(kReturnRowsHeader);
    return client_.send(HttpMethod::Patch, client_.rest_url("/vault_entries?id=" + eq(entry_id)), access_token, fields,
                        extra);
}

BackendReply HttpBackendApi::delete_all_entries(const std::string& access_token, const std::string& user_id) const {
    return client_.send(HttpMethod::Delete, client_.rest_url("/vault_entries?user_id=" + eq(user_id)), access_token);
}

BackendReply HttpBackendApi::account_revision(const std::string& access_token) const {
    return client_.send(HttpMethod::Get, client_.rest_url("/account_revisions?select=revision"), access_token);
}

// ---- key check ----

BackendReply HttpBackendApi::get_key_check(const std::string& access_token, const std::string& user_id) const {
    return client_.send(HttpMethod::Get, client_.rest_url("/vault_key_checks?select=key_check,epoch&user_id=" + eq(user_id)),
                        access_token);
}

BackendReply HttpBackendApi::insert_key_check(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/vault_key_checks?on_conflict=user_id"), access_token, row,
                        {{"Prefer", "resolution=ignore-duplicates"}});
}

BackendReply HttpBackendApi::publish_key_check(const std::string& access_token, const json& arguments) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/publish_vault_key_check"), access_token, arguments);
}

BackendReply HttpBackendApi::get_key_chain(const std::string& access_token, const std::string& user_id) const {
    return client_.send(
        HttpMethod::Get,
        client_.rest_url("/vault_key_chain?select=epoch,previous_key_sealed&order=epoch.desc&user_id=" + eq(user_id)),
        access_token);
}

// ---- recovery ----

BackendReply HttpBackendApi::store_recovery_codes(const std::string& access_token, const json& codes,
                                                  long long key_epoch) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/store_recovery_codes"), access_token,
                        json{{"p_codes", codes}, {"p_key_epoch", key_epoch}});
}

BackendReply HttpBackendApi::unspent_recovery_codes(const std::string& access_token) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/unspent_recovery_codes"), access_token,
                        json::object());
}

BackendReply HttpBackendApi::spend_recovery_code(const std::string& email, const std::string& code_hash) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/spend_recovery_code"), std::nullopt,
                        json{{"p_email", email}, {"p_code_hash", code_hash}});
}

// ---- Discord ----

BackendReply HttpBackendApi::get_discord_link(const std::string& access_token) const {
    return client_.send(HttpMethod::Get,
                        client_.rest_url("/discord_links?select=discord_user_id,discord_username&limit=1"), access_token);
}

BackendReply HttpBackendApi::delete_discord_link(const std::string& access_token, const std::string& user_id) const {
    return client_.send(HttpMethod::Delete, client_.rest_url("/discord_links?user_id=" + eq(user_id)), access_token,
                        std::nullopt, {kReturnRowsHeader});
}

// ---- sends ----

BackendReply HttpBackendApi::insert_send(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/password_sends"), access_token, row, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::list_sends(const std::string& access_token) const {
    return client_.send(HttpMethod::Get, client_.rest_url("/password_sends?select=*&order=created_at.desc"), access_token);
}

BackendReply HttpBackendApi::delete_send(const std::string& access_token, const std::string& send_id) const {
    return client_.send(HttpMethod::Delete, client_.rest_url("/password_sends?id=" + eq(send_id)), access_token,
                        std::nullopt, {kReturnRowsHeader});
}

// ---- teams ----

BackendReply HttpBackendApi::team_categories_after(const std::string& access_token, const std::string& after_id) const {
    return client_.send(HttpMethod::Get, client_.rest_url("/team_categories?select=*&" + team_page_query(after_id)),
                        access_token);
}

BackendReply HttpBackendApi::insert_team_category(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/team_categories"), access_token, row, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::update_team_category(const std::string& access_token, const std::string& category_id,
                                                  const json& fields) const {
    return client_.send(HttpMethod::Patch, client_.rest_url("/team_categories?id=" + eq(category_id)), access_token,
                        fields, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::delete_team_category(const std::string& access_token, const std::string& category_id) const {
    return client_.send(HttpMethod::Delete, client_.rest_url("/team_categories?id=" + eq(category_id)), access_token,
                        std::nullopt, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::team_rows_after(const std::string& access_token, TeamCategoryTable table,
                                             const std::string& category_id, const std::string& after_id) const {
    auto path = fmt::format("/{}?team_category_id={}&select=*&{}", table_name(table), eq(category_id),
                            team_page_query(after_id));
    return client_.send(HttpMethod::Get, client_.rest_url(path), access_token);
}

BackendReply HttpBackendApi::insert_team_entry(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/team_entries"), access_token, row, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::update_team_entry(const std::string& access_token, const std::string& entry_id,
                                               const std::string& category_id, const json& fields) const {
    return client_.send(HttpMethod::Patch, client_.rest_url(team_entry_filter(entry_id, category_id)), access_token,
                        fields, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::delete_team_entry(const std::string& access_token, const std::string& entry_id,
                                               const std::string& category_id) const {
    return client_.send(HttpMethod::Delete, client_.rest_url(team_entry_filter(entry_id, category_id)), access_token,
                        std::nullopt, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::upsert_team_invitation(const std::string& access_token, const json& row) const {
    return client_.send(HttpMethod::Post,
                        client_.rest_url("/team_invitations?on_conflict=team_category_id,invitee_email"), access_token,
                        row, {{"Prefer", "return=representation,resolution=merge-duplicates"}});
}

BackendReply HttpBackendApi::delete_team_invitation(const std::string& access_token, const std::string& invitation_id,
                                                    const std::string& category_id) const {
    return client_.send(HttpMethod::Delete,
                        client_.rest_url("/team_invitations?id=" + eq(invitation_id) +
                                         "&team_category_id=" + eq(category_id)),
                        access_token, std::nullopt, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::team_members_after(const std::string& access_token, const std::string& category_id,
                                                const std::string& after_id) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/list_team_members?" + team_page_query(after_id)),
                        access_token, json{{"p_category_id", category_id}});
}

BackendReply HttpBackendApi::set_team_member_role(const std::string& access_token, const std::string& category_id,
                                                  const std::string& member_id, const std::string& role) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/set_team_member_role"), access_token,
                        json{{"p_category_id", category_id}, {"p_member_id", member_id}, {"p_role", role}});
}

BackendReply HttpBackendApi::delete_team_member(const std::string& access_token, const std::string& category_id,
                                                const std::string& member_id) const {
    return client_.send(HttpMethod::Delete,
                        client_.rest_url("/team_members?team_category_id=" + eq(category_id) +
                                         "&member_id=" + eq(member_id)),
                        access_token, std::nullopt, {kReturnRowsHeader});
}

BackendReply HttpBackendApi::leave_team_category(const std::string& access_token, const std::string& category_id) const {
    return client_.send(HttpMethod::Post, client_.rest_url("/rpc/leave_team_category"), access_token,
                        json{{"p_category_id", category_id}});
}

}  // namespace tolvarium
