#pragma once
// BackendApi: every request the program makes to the backend, one function per endpoint. Code
// above this layer asks the face and reads the reply; it never spells a URL, a query or a
// header. HttpBackendApi speaks HTTP through a BackendClient and is the only production
// implementation; tests stand an in-memory backend behind the same interface.
//
// Every function answers the backend's reply as it came, of any status (a refusal is a reply,
// read by the caller with require_success or require_table_success), or CloudError::from_transport
// when no reply came or it passed its size bound. Ids and addresses given as filters are
// percent-encoded, so no value adds a filter or a path segment. A function that changes rows of
// the table API and names `return rows` asks for the changed rows back (`Prefer:
// return=representation`): the backend's policies filter a change they refuse to no row, and
// only the returned rows tell a refused change from a done one.
//
// Stateless and cheap to build; nobody may hold the Vault lock while a request is on its way.

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/backend_client.hpp"

namespace tolvarium {

using BackendReply = CloudResult<HttpResponse>;

// The tables of one team category read page by page.
enum class TeamCategoryTable { Entries, Invitations, AuditLog };

// How many rows a keyset page of a team list asks for; the backend may answer fewer (its own row
// cap), so a short page is read on from, never taken for the end.
inline constexpr std::size_t kTeamPageSize = 1000;
// How many entries a page of the vault listing asks for.
inline constexpr std::size_t kVaultListingPageSize = 1000;

class BackendApi {
public:
    virtual ~BackendApi() = default;

    // The project's origin: the start of the provider sign-in page's address.
    virtual std::string origin() const = 0;

    // ---- account API ----
    // POST /token?grant_type=password {email, password}.
    virtual BackendReply password_grant(const std::string& email, const std::string& secret) const = 0;
    // POST /token?grant_type=refresh_token {refresh_token}.
    virtual BackendReply refresh_grant(const std::string& refresh_token) const = 0;
    // POST /token?grant_type=pkce {auth_code, code_verifier}.
    virtual BackendReply pkce_grant(const std::string& auth_code, const std::string& code_verifier) const = 0;
    // GET /user: the token's account (id, e-mail, metadata, factors).
    virtual BackendReply get_user(const std::string& access_token) const = 0;
    // PUT /user with the fields to change (password, email, data).
    virtual BackendReply update_user(const std::string& access_token, const nlohmann::json& fields) const = 0;
    // POST /signup.
    virtual BackendReply sign_up(const nlohmann::json& body) const = 0;
    // POST /logout?scope=local: ends this session only.
    virtual BackendReply sign_out(const std::string& access_token) const = 0;
    // POST /otp: mails a sign-in code.
    virtual BackendReply send_mailed_code(const nlohmann::json& body) const = 0;
    // POST /recover: mails a password reset's code.
    virtual BackendReply send_recovery_mail(const nlohmann::json& body) const = 0;
    // POST /verify: checks a mailed code.
    virtual BackendReply verify_mailed_code(const nlohmann::json& body) const = 0;
    // POST /factors: enrolls a second factor.
    virtual BackendReply enroll_factor(const std::string& access_token, const nlohmann::json& body) const = 0;
    // POST /factors/{id}/challenge.
    virtual BackendReply challenge_factor(const std::string& access_token, const std::string& factor_id) const = 0;
    // POST /factors/{id}/verify {challenge_id, code}.
    virtual BackendReply verify_factor(const std::string& access_token, const std::string& factor_id,
                                       const std::string& challenge_id, const std::string& code) const = 0;
    // DELETE /factors/{id}.
    virtual BackendReply remove_factor(const std::string& access_token, const std::string& factor_id) const = 0;

    // ---- the account's profile row ----
    // POST /user_profiles, merging into an existing row, answering nothing.
    virtual BackendReply insert_profile(const std::string& access_token, const nlohmann::json& row) const = 0;
    // GET the row's `columns` (for example "enc_salt"), at most one row.
    virtual BackendReply select_profile(const std::string& access_token, const std::string& user_id,
                                        std::string_view columns) const = 0;
    // PATCH of the row, returning rows.
    virtual BackendReply update_profile(const std::string& access_token, const std::string& user_id,
                                        const nlohmann::json& fields) const = 0;

    // ---- the synced vault ----
    // GET a page of the account's entries in id order, after `after_id` ("" for the first page).
    // The one reply allowed past the default size bound (kListingReplyLimit).
    virtual BackendReply list_entries_after(const std::string& access_token, const std::string& after_id) const = 0;
    // GET the entries with these ids (ids without a row are left out); kListingReplyLimit.
    virtual BackendReply get_entries(const std::string& access_token, const std::vector<std::string>& ids) const = 0;
    // GET one entry.
    virtual BackendReply get_entry(const std::string& access_token, const std::string& entry_id) const = 0;
    // POST new entries (an array of rows), returning rows.
    virtual BackendReply post_entries(const std::string& access_token, const nlohmann::json& rows) const = 0;
    // PATCH one entry; `return_rows` asks for the changed row back.
    virtual BackendReply patch_entry(const std::string& access_token, const std::string& entry_id,
                                     const nlohmann::json& fields, bool return_rows) const = 0;
    // DELETE every entry of the account.
    virtual BackendReply delete_all_entries(const std::string& access_token, const std::string& user_id) const = 0;
    // GET the account's revision counter.
    virtual BackendReply account_revision(const std::string& access_token) const = 0;

    // ---- the account key's check and chain ----
    // GET the account's key check and its epoch.
    virtual BackendReply get_key_check(const std::string& access_token, const std::string& user_id) const = 0;
    // POST the first key check, ignored when one exists already.
    virtual BackendReply insert_key_check(const std::string& access_token, const nlohmann::json& row) const = 0;
    // POST /rpc/publish_vault_key_check: swaps the check when the expected epoch still holds.
    virtual BackendReply publish_key_check(const std::string& access_token, const nlohmann::json& arguments) const = 0;
    // GET the account's older keys, newest epoch first.
    virtual BackendReply get_key_chain(const std::string& access_token, const std::string& user_id) const = 0;

    // ---- recovery codes ----
    // POST /rpc/store_recovery_codes {p_codes, p_key_epoch}: the key epoch the codes wrap.
    virtual BackendReply store_recovery_codes(const std::string& access_token, const nlohmann::json& codes,
                                              long long key_epoch) const = 0;
    // POST /rpc/unspent_recovery_codes: the count of the account's live codes.
    virtual BackendReply unspent_recovery_codes(const std::string& access_token) const = 0;
    // POST /rpc/spend_recovery_code, with no session.
    virtual BackendReply spend_recovery_code(const std::string& email, const std::string& code_hash) const = 0;

    // ---- Discord link ----
    // GET the account's link (discord_user_id, discord_username), at most one row.
    virtual BackendReply get_discord_link(const std::string& access_token) const = 0;
    // DELETE the account's link, returning rows.
    virtual BackendReply delete_discord_link(const std::string& access_token, const std::string& user_id) const = 0;

    // ---- sends ----
    // POST one send, returning rows.
    virtual BackendReply insert_send(const std::string& access_token, const nlohmann::json& row) const = 0;
    // GET the account's sends, newest first.
    virtual BackendReply list_sends(const std::string& access_token) const = 0;
    // DELETE one send, returning rows.
    virtual BackendReply delete_send(const std::string& access_token, const std::string& send_id) const = 0;

    // ---- teams ----
    // GET a page (kTeamPageSize, id order) of the categories the account sees, after `after_id`.
    virtual BackendReply team_categories_after(const std::string& access_token, const std::string& after_id) const = 0;
    // POST one category, returning rows.
    virtual BackendReply insert_team_category(const std::string& access_token, const nlohmann::json& row) const = 0;
    // PATCH one category, returning rows.
    virtual BackendReply update_team_category(const std::string& access_token, const std::string& category_id,
                                              const nlohmann::json& fields) const = 0;
    // DELETE one category, returning rows.
    virtual BackendReply delete_team_category(const std::string& access_token, const std::string& category_id) const = 0;
    // GET a page of one category's rows of `table`, after `after_id`.
    virtual BackendReply team_rows_after(const std::string& access_token, TeamCategoryTable table,
                                         const std::string& category_id, const std::string& after_id) const = 0;
    // POST one team entry, returning rows.
    virtual BackendReply insert_team_entry(const std::string& access_token, const nlohmann::json& row) const = 0;
    // PATCH one entry of one category, returning rows.
    virtual BackendReply update_team_entry(const std::string& access_token, const std::string& entry_id,
                                           const std::string& category_id, const nlohmann::json& fields) const = 0;
    // DELETE one entry of one category, returning rows.
    virtual BackendReply delete_team_entry(const std::string& access_token, const std::string& entry_id,
                                           const std::string& category_id) const = 0;
    // POST an invitation, replacing the one of the same category and address, returning rows.
    virtual BackendReply upsert_team_invitation(const std::string& access_token, const nlohmann::json& row) const = 0;
    // DELETE one invitation of one category, returning rows.
    virtual BackendReply delete_team_invitation(const std::string& access_token, const std::string& invitation_id,
                                                const std::string& category_id) const = 0;
    // POST /rpc/list_team_members {p_category_id}: a page of the members, after `after_id`.
    virtual BackendReply team_members_after(const std::string& access_token, const std::string& category_id,
                                            const std::string& after_id) const = 0;
    // POST /rpc/set_team_member_role.
    virtual BackendReply set_team_member_role(const std::string& access_token, const std::string& category_id,
                                              const std::string& member_id, const std::string& role) const = 0;
    // DELETE one membership, returning rows.
    virtual BackendReply delete_team_member(const std::string& access_token, const std::string& category_id,
                                            const std::string& member_id) const = 0;
    // POST /rpc/leave_team_category: true when the account left.
    virtual BackendReply leave_team_category(const std::string& access_token, const std::string& category_id) const = 0;
};

// The backend over HTTP. Holds a copy of its client; building one sends nothing.
class HttpBackendApi final : public BackendApi {
public:
    explicit HttpBackendApi(BackendClient client) : client_(std::move(client)) {}

    // The backend the environment names (BackendClient::create) with `timeout` for each request.
    static HttpBackendApi from_environment(std::chrono::milliseconds timeout = backend_timeout());

    std::string origin() const override { return client_.url(); }

    BackendReply password_grant(const std::string& email, const std::string& secret) const override;
    BackendReply refresh_grant(const std::string& refresh_token) const override;
    BackendReply pkce_grant(const std::string& auth_code, const std::string& code_verifier) const override;
    BackendReply get_user(const std::string& access_token) const override;
    BackendReply update_user(const std::string& access_token, const nlohmann::json& fields) const override;
    BackendReply sign_up(const nlohmann::json& body) const override;
    BackendReply sign_out(const std::string& access_token) const override;
    BackendReply send_mailed_code(const nlohmann::json& body) const override;
    BackendReply send_recovery_mail(const nlohmann::json& body) const override;
    BackendReply verify_mailed_code(const nlohmann::json& body) const override;
    BackendReply enroll_factor(const std::string& access_token, const nlohmann::json& body) const override;
    BackendReply challenge_factor(const std::string& access_token, const std::string& factor_id) const override;
    BackendReply verify_factor(const std::string& access_token, const std::string& factor_id,
                               const std::string& challenge_id, const std::string& code) const override;
    BackendReply remove_factor(const std::string& access_token, const std::string& factor_id) const override;

    BackendReply insert_profile(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply select_profile(const std::string& access_token, const std::string& user_id,
                                std::string_view columns) const override;
    BackendReply update_profile(const std::string& access_token, const std::string& user_id,
                                const nlohmann::json& fields) const override;

    BackendReply list_entries_after(const std::string& access_token, const std::string& after_id) const override;
    BackendReply get_entries(const std::string& access_token, const std::vector<std::string>& ids) const override;
    BackendReply get_entry(const std::string& access_token, const std::string& entry_id) const override;
    BackendReply post_entries(const std::string& access_token, const nlohmann::json& rows) const override;
    BackendReply patch_entry(const std::string& access_token, const std::string& entry_id, const nlohmann::json& fields,
                             bool return_rows) const override;
    BackendReply delete_all_entries(const std::string& access_token, const std::string& user_id) const override;
    BackendReply account_revision(const std::string& access_token) const override;

    BackendReply get_key_check(const std::string& access_token, const std::string& user_id) const override;
    BackendReply insert_key_check(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply publish_key_check(const std::string& access_token, const nlohmann::json& arguments) const override;
    BackendReply get_key_chain(const std::string& access_token, const std::string& user_id) const override;

    BackendReply store_recovery_codes(const std::string& access_token, const nlohmann::json& codes,
                                      long long key_epoch) const override;
    BackendReply unspent_recovery_codes(const std::string& access_token) const override;
    BackendReply spend_recovery_code(const std::string& email, const std::string& code_hash) const override;

    BackendReply get_discord_link(const std::string& access_token) const override;
    BackendReply delete_discord_link(const std::string& access_token, const std::string& user_id) const override;

    BackendReply insert_send(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply list_sends(const std::string& access_token) const override;
    BackendReply delete_send(const std::string& access_token, const std::string& send_id) const override;

    BackendReply team_categories_after(const std::string& access_token, const std::string& after_id) const override;
    BackendReply insert_team_category(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply update_team_category(const std::string& access_token, const std::string& category_id,
                                      const nlohmann::json& fields) const override;
    BackendReply delete_team_category(const std::string& access_token, const std::string& category_id) const override;
    BackendReply team_rows_after(const std::string& access_token, TeamCategoryTable table,
                                 const std::string& category_id, const std::string& after_id) const override;
    BackendReply insert_team_entry(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply update_team_entry(const std::string& access_token, const std::string& entry_id,
                                   const std::string& category_id, const nlohmann::json& fields) const override;
    BackendReply delete_team_entry(const std::string& access_token, const std::string& entry_id,
                                   const std::string& category_id) const override;
    BackendReply upsert_team_invitation(const std::string& access_token, const nlohmann::json& row) const override;
    BackendReply delete_team_invitation(const std::string& access_token, const std::string& invitation_id,
                                        const std::string& category_id) const override;
    BackendReply team_members_after(const std::string& access_token, const std::string& category_id,
                                    const std::string& after_id) const override;
    BackendReply set_team_member_role(const std::string& access_token, const std::string& category_id,
                                      const std::string& member_id, const std::string& role) const override;
    BackendReply delete_team_member(const std::string& access_token, const std::string& category_id,
                                    const std::string& member_id) const override;
    BackendReply leave_team_category(const std::string& access_token, const std::string& category_id) const override;

private:
    BackendClient client_;
};

}  // namespace tolvarium
