#include "cloud/auth/password_change_services.hpp"
#include "cloud/auth/session_refresh_loop.hpp"
#include "commands/cloud_account_commands.hpp"
#include "commands/cloud_credential_commands.hpp"
#include "commands/cloud_mfa_commands.hpp"
#include "commands/cloud_profile_commands.hpp"
#include "commands/cloud_registration_commands.hpp"
#include "commands/session_factor_commands.hpp"
#include "app/bindings/area_bindings.hpp"
#include "app/bindings/vault_services.hpp"

namespace tolvarium {

void bind_cloud_commands(CommandBindings& bindings) {
    bindings.bind("vault_get_stored_session_info", &commands::vault_get_stored_session_info);
    bindings.bind("vault_restore_session", &commands::vault_restore_session);
    bindings.bind("cloud_login", &commands::cloud_login);
    bindings.bind("cloud_logout", &commands::cloud_logout);
    bindings.bind("cloud_send_signup_otp", &commands::cloud_send_signup_otp);
    bindings.bind("cloud_complete_registration", &commands::cloud_complete_registration);
    bindings.bind("cloud_register", &commands::cloud_register);
    bindings.bind("cloud_forgot_password", &commands::cloud_forgot_password);
    bindings.bind("cloud_reset_password", &commands::cloud_reset_password);
    bindings.bind("cloud_change_email", &commands::cloud_change_email);
    bindings.bind("cloud_confirm_email_change", &commands::cloud_confirm_email_change);
    bindings.bind("cloud_mfa_enroll", &commands::cloud_mfa_enroll);
    bindings.bind("cloud_mfa_challenge", &commands::cloud_mfa_challenge);
    bindings.bind("cloud_mfa_verify", &commands::cloud_mfa_verify);
    bindings.bind("cloud_mfa_verify_enroll", &commands::cloud_mfa_verify_enroll);
    bindings.bind("cloud_mfa_unenroll", &commands::cloud_mfa_unenroll);
    bindings.bind("cloud_mfa_list_factors", &commands::cloud_mfa_list_factors);
    bindings.bind("cloud_mfa_raise_session", &commands::cloud_mfa_raise_session);
    bindings.bind("cloud_fetch_profile", &commands::cloud_fetch_profile);
    bindings.bind("cloud_set_display_name", &commands::cloud_set_display_name);
    bindings.bind("cloud_upload_avatar", &commands::cloud_upload_avatar);
    bindings.bind("cloud_remove_avatar", &commands::cloud_remove_avatar);
    bindings.bind("vault_get_avatar", &commands::vault_get_avatar);
    set_password_change_cloud(make_account_password_change());
}

void bind_cloud_background(BackgroundTaskHooks& hooks) { hooks.session_refresh_pass = &session_refresh_pass; }

}  // namespace tolvarium
