#include "cloud/auth/password_change_services.hpp"
#include "cloud/account/account.hpp"

#include "cloud/account/backend_address.hpp"
#include "cloud/account/password_grant.hpp"
#include "cloud/account/sign_in_pass.hpp"
#include "cloud/auth/account_password.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "support/logging.hpp"

namespace tolvarium {
namespace {

class AccountPasswordChange : public PasswordChangeCloud {
public:
    explicit AccountPasswordChange(const BackendApi& backend) : backend_(backend) {}

    std::expected<std::string, std::string> with_session(SharedVault& state) override {
        return tolvarium::with_session(state);
    }
    CloudResult<AccountKeyEpoch> read_key_epoch(const std::string& access_token, const std::string& user_id) override {
        return fetch_account_key_epoch(backend(), access_token, user_id);
    }
    CloudResult<KeyEpochSwap> swap_key_epoch(const std::string& access_token, const AccountKeyEpoch& expected,
                                             const std::string& key_check,
                                             const std::string& previous_key_sealed) override {
        return swap_account_key_epoch(backend(), access_token, expected, key_check, previous_key_sealed);
    }
    CloudResult<std::string> backend_address(const std::string& access_token) override {
        return fetch_backend_address(backend(), access_token);
    }
    bool account_takes(const std::string& email, const std::string& master_password) override {
        return password_grant_succeeds(backend(), email, master_password);
    }
    CloudResult<void> update_account_password(const std::string& access_token, const std::string& email,
                                              const std::string& new_master_password) override {
        return tolvarium::update_account_password(backend(), access_token, email, new_master_password);
    }
    CloudResult<void> clear_remote_recovery_codes(const std::string& access_token, const std::string& user_id) override {
        // The copy wraps the old password; the change goes on when it cannot be cleared, so the
        // failure is at least logged.
        auto cleared = clear_recovery_copy(backend(), access_token, user_id);
        if (!cleared) module_logger("recovery")->warn("borrar códigos de recuperación en Supabase falló: {}", cleared.error().text());
        return cleared;
    }
    void do_sync(SharedVault& state, const std::string& access_token, const std::string& user_id) override {
        run_sync_pass(backend(), state, access_token, user_id);
    }

private:
    const BackendApi& backend() const { return backend_; }

    const BackendApi& backend_;  // the vault state's, which outlives every change of it
};

}  // namespace

std::shared_ptr<PasswordChangeCloud> make_account_password_change(SharedVault& state) {
    return std::make_shared<AccountPasswordChange>(backend_of(state));
}

}  // namespace tolvarium
