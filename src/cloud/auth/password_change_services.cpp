#include "cloud/auth/password_change_services.hpp"

#include "cloud/account/backend_address.hpp"
#include "cloud/account/password_grant.hpp"
#include "cloud/account/sign_in_pass.hpp"
#include "cloud/auth/account_password.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/recovery/recovery_copy.hpp"
#include "cloud/recovery/recovery_spending.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "support/logging.hpp"

namespace tolvarium {
namespace {

class AccountPasswordChange : public PasswordChangeCloud {
public:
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
        // The codes wrap the old password: what counts is that none of them can be spent any more.
        // The profile's old copy of records goes too, best effort (it is only ever cleared).
        auto retired = retire_account_recovery_codes(backend(), access_token);
        if (!retired) {
            module_logger("recovery")->warn("anular códigos de recuperación en Supabase falló: {}", retired.error().text());
            return retired;
        }
        if (auto cleared = clear_profile_recovery_copy(backend(), access_token, user_id); !cleared) {
            module_logger("recovery")->warn("borrar la copia de los códigos del perfil falló: {}", cleared.error().text());
        }
        return {};
    }
    void do_sync(SharedVault& state, const std::string& access_token, const std::string& user_id) override {
        run_sync_pass(backend(), state, access_token, user_id);
    }

private:
    // Each step asks the backend the environment names at that moment, as a new command would.
    static HttpBackendApi backend() { return HttpBackendApi::from_environment(); }
};

}  // namespace

std::shared_ptr<PasswordChangeCloud> make_account_password_change() { return std::make_shared<AccountPasswordChange>(); }

}  // namespace tolvarium
