#include "cloud/auth/password_change_services.hpp"

#include "cloud/auth/account_password.hpp"
#include "cloud/auth/sign_in_hooks.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/sync/account_key_check.hpp"

namespace tolvarium {
namespace {

class AccountPasswordChange : public PasswordChangeCloud {
public:
    std::expected<std::string, std::string> with_session(SharedVault& state) override {
        return tolvarium::with_session(state);
    }
    CloudResult<void> publish_key_check(const std::string& access_token, const std::string& user_id,
                                        const std::string& key_check) override {
        return publish_account_key_check(BackendClient::create(), access_token, user_id, key_check);
    }
    CloudResult<void> update_account_password(const std::string& access_token, const std::string& email,
                                              const std::string& new_master_password) override {
        return tolvarium::update_account_password(BackendClient::create(), access_token, email, new_master_password);
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string& access_token, const std::string& user_id) override {
        return tolvarium::clear_remote_recovery_codes(BackendClient::create(), access_token, user_id);
    }
    void do_sync(SharedVault& state, const std::string& access_token, const std::string& user_id) override {
        run_sync_pass(BackendClient::create(), state, access_token, user_id);
    }
};

}  // namespace

std::shared_ptr<PasswordChangeCloud> make_account_password_change() { return std::make_shared<AccountPasswordChange>(); }

}  // namespace tolvarium
