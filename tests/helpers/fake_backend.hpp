#pragma once
// FakeBackend: a BackendApi that keeps accounts and rows in memory and answers as the stand-ins
// do, refusals included (status, code, message), for the account's password and refresh grants
// and user, the synced entries and the account's revision, the key check and its chain,
// recovery codes, the profile row, sends and the Discord link. Second factors are not kept: every
// session meets the account's assurance. A test builds one afresh;
// nothing is shared between instances, so tests that use it need no server and run in parallel.
//
// Rows are owned by accounts as the backend's row policies own them: an account reads and
// changes its own rows only, a change of another's row reaches no row, an insert naming
// another account is refused. Tokens are opaque texts the fake issues; any other token is
// refused as a bad signature. Endpoints the fake does not keep answer a Server error that says
// so, never a made-up success.

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "cloud/client/backend_api.hpp"

namespace tolvarium::testing {

class FakeBackend final : public BackendApi {
public:
    // A confirmed account whose backend password is `secret`; answers its id.
    std::string add_account(const std::string& email, const std::string& secret, bool confirmed = true);
    // A Discord link row of the account.
    void add_discord_link(const std::string& user_id, const std::string& discord_user_id,
                          const std::string& discord_username);
    // The rows of a table ("vault_entries", "password_sends", "discord_links", "user_profiles").
    nlohmann::json table_rows(const std::string& table) const;

    std::string origin() const override { return "http://fake-backend.invalid"; }

    BackendReply password_grant(const std::string& email, const std::string& secret) const override;
    BackendReply refresh_grant(const std::string& refresh_token) const override;
    BackendReply pkce_grant(const std::string&, const std::string&) const override { return unserved(); }
    BackendReply get_user(const std::string& access_token) const override;
    BackendReply update_user(const std::string&, const nlohmann::json&) const override { return unserved(); }
    BackendReply sign_up(const nlohmann::json&) const override { return unserved(); }
    BackendReply sign_out(const std::string&) const override { return unserved(); }
    BackendReply send_mailed_code(const nlohmann::json&) const override { return unserved(); }
    BackendReply send_recovery_mail(const nlohmann::json&) const override { return unserved(); }
    BackendReply verify_mailed_code(const nlohmann::json&) const override { return unserved(); }
    BackendReply enroll_factor(const std::string&, const nlohmann::json&) const override { return unserved(); }
    BackendReply challenge_factor(const std::string&, const std::string&) const override { return unserved(); }
    BackendReply verify_factor(const std::string&, const std::string&, const std::string&,
                               const std::string&) const override {
        return unserved();
    }
    BackendReply remove_factor(const std::string&, const std::string&) const override { return unserved(); }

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

    BackendReply team_categories_after(const std::string&, const std::string&) const override { return unserved(); }
    BackendReply insert_team_category(const std::string&, const nlohmann::json&) const override { return unserved(); }
    BackendReply update_team_category(const std::string&, const std::string&, const nlohmann::json&) const override {
        return unserved();
    }
    BackendReply delete_team_category(const std::string&, const std::string&) const override { return unserved(); }
    BackendReply team_rows_after(const std::string&, TeamCategoryTable, const std::string&,
                                 const std::string&) const override {
        return unserved();
    }
    BackendReply insert_team_entry(const std::string&, const nlohmann::json&) const override { return unserved(); }
    BackendReply update_team_entry(const std::string&, const std::string&, const std::string&,
                                   const nlohmann::json&) const override {
        return unserved();
    }
    BackendReply delete_team_entry(const std::string&, const std::string&, const std::string&) const override {
        return unserved();
    }
    BackendReply upsert_team_invitation(const std::string&, const nlohmann::json&) const override { return unserved(); }
    BackendReply delete_team_invitation(const std::string&, const std::string&, const std::string&) const override {
        return unserved();
    }
    BackendReply team_members_after(const std::string&, const std::string&, const std::string&) const override {
        return unserved();
    }
    BackendReply set_team_member_role(const std::string&, const std::string&, const std::string&,
                                      const std::string&) const override {
        return unserved();
    }
    BackendReply delete_team_member(const std::string&, const std::string&, const std::string&) const override {
        return unserved();
    }
    BackendReply leave_team_category(const std::string&, const std::string&) const override { return unserved(); }

private:
    struct Account {
        std::string id;
        std::string email;
        std::string secret;
        bool confirmed = true;
    };
    // Runs `act` with the account a table request acts for ("" for the anonymous key) under the
    // fake's lock; a token the fake never issued is refused as the table API refuses a bad
    // signature.
    BackendReply as_caller(const std::string& access_token,
                           const std::function<BackendReply(const std::string& user)>& act) const;
    // Removes the rows of `table` that `match` picks; answers them.
    nlohmann::json take_rows(const std::string& table, const std::function<bool(const nlohmann::json&)>& match) const;
    // Merges `fields` into the rows of `table` that `match` picks; answers them as they are now.
    nlohmann::json change_rows(const std::string& table, const std::function<bool(const nlohmann::json&)>& match,
                               const nlohmann::json& fields) const;
    BackendReply issue_session(const Account& account) const;
    // The rows of `table` the account may see.
    nlohmann::json own_rows(const std::string& table, const std::string& owner_column, const std::string& user) const;
    // The epoch of the account's key check row; 0 without one. Caller holds mutex_.
    long long current_key_epoch(const std::string& user) const;
    void bump_revision(const std::string& user_id) const;
    static BackendReply unserved();

    mutable std::mutex mutex_;
    std::map<std::string, Account> accounts_;  // by id
    mutable std::map<std::string, std::string> tokens_;  // access or refresh token -> account id
    mutable std::map<std::string, nlohmann::json> tables_;  // table -> array of rows
    mutable std::map<std::string, std::int64_t> revisions_;  // account id -> stamp, moved by every entry row change
    mutable std::map<std::string, int> recovery_attempts_;  // address -> wrong codes tried (no hour passes here)
    mutable std::size_t issued_ = 0;
};

}  // namespace tolvarium::testing
