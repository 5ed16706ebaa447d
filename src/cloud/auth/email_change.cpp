#include "cloud/auth/email_change.hpp"

#include <optional>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/auth/account_password.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/auth/mailed_codes.hpp"
#include "cloud/auth/with_session.hpp"
#include "cloud/client/backend_api.hpp"
#include "cloud/client/backend_error.hpp"
#include "cloud/client/reply_json.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "vault/key_check.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "vault/entry_search.hpp"
#include "vault/vault.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {
namespace {

using Failure = std::unexpected<std::string>;

struct SessionCopy {
    std::string access_token;
    std::string user_id;
    std::string email;
    std::string enc_salt;
};

std::expected<SessionCopy, std::string> copy_session(SharedVault& state) {
    auto access_token = with_session(state);
    if (!access_token) return Failure(access_token.error());
    auto vault = state.lock();
    if (!vault->session()) return Failure(std::string("No hay sesión cloud activa"));
    const CloudSession& session = *vault->session();
    return SessionCopy{std::move(*access_token), session.user_id, session.email, session.enc_salt};
}

// The key is derived without the lock (600000 iterations) and checked under it. verify_key
// alone accepts any key when no verifier is stored, so a file without one proves nothing.
std::optional<std::string> refuse_unless_current_password(SharedVault& state, const std::string& password,
                                                          const std::string& enc_salt) {
    auto key = derive_vault_key(password, enc_salt);
    if (!key) return key.error().text();
    auto vault = state.lock();
    const auto salt = vault->get_setting("salt");
    const auto verifier = vault->get_setting("verifier");
    if (!salt || salt->empty() || !verifier || verifier->empty() || !vault->verify_key(*key)) {
        return std::string("Contraseña actual incorrecta");
    }
    return std::nullopt;
}

// A refusal when the key this device holds is not the account's current one (the master password
// was changed on another device since), or the account's key cannot be read.
std::optional<std::string> refuse_unless_current_key(SharedVault& state, const BackendApi& backend,
                                                     const std::string& access_token, const std::string& user_id) {
    std::optional<std::string> held_check;
    {
        auto vault = state.lock();
        if (auto key = vault->require_key()) held_check = key_check_value(*key);
    }
    if (!held_check) return std::string("Vault bloqueado");
    auto current = fetch_account_key_check(backend, access_token, user_id);
    if (!current) return current.error().text();
    if (*current && **current != *held_check) return std::string(kEmailChangeNeedsCurrentKey);
    return std::nullopt;
}

// The addresses the backend holds for the account: the one it signs in with, and the one
// waiting for its code ("" when none).
struct BackendAddresses {
    std::string email;
    std::string pending;
};

CloudResult<BackendAddresses> backend_addresses(const BackendApi& backend, const std::string& access_token) {
    auto reply = require_success(backend.get_user(access_token), "cambiar email");
    if (!reply) return std::unexpected(reply.error());
    const auto user = read_reply_json(reply->body).value_or(nlohmann::json());
    if (!user.is_object() || !user.contains("email") || !user["email"].is_string()) {
        return std::unexpected(CloudError::server("Respuesta inesperada de Supabase: usuario sin email"));
    }
    const auto pending = user.find("new_email");
    return BackendAddresses{normalize_email(user["email"].get<std::string>()),
                            pending != user.end() && pending->is_string() ? normalize_email(pending->get<std::string>())
                                                                          : std::string()};
}

enum class CodeSide { new_address, current };

// POST /verify of a change's code with the address it was mailed to: first the new address, and
// when the service refuses that, the current one. Both refused: the first refusal
// ("verificación del código").
CloudResult<CodeSide> check_change_code(const BackendApi& backend, const std::string& pending, const std::string& code,
                                        const std::string& current) {
    const auto check = [&](const std::string& address) {
        return backend.verify_mailed_code({{"email", address}, {"token", trim_white_space(code)}, {"type", "email_change"}});
    };
    const auto accepted = [](const HttpResponse& reply) { return reply.status >= 200 && reply.status <= 299; };
    auto with_new = check(pending);
    if (!with_new) return std::unexpected(with_new.error());
    if (accepted(*with_new)) return CodeSide::new_address;
    if (with_new->status >= 400 && with_new->status <= 499) {
        auto with_current = check(current);
        if (with_current && accepted(*with_current)) return CodeSide::current;
    }
    return std::unexpected(map_backend_error(*with_new, "verificación del código"));
}

// Caller holds the lock. The file and the session follow the backend only while they are still
// the account's: a sign-out or another sign-in meanwhile owns what is open now.
void record_new_address(Vault& vault, const std::string& user_id, const std::string& address) {
    if (vault.get_setting(kStoredUserId).value_or("") != user_id) return;
    (void)vault.set_setting(kStoredEmail, address);
    if (vault.session() && vault.session()->user_id == user_id) {
        CloudSession session = *vault.session();
        session.email = address;
        vault.set_session(std::move(session));
    }
    vault.log_access("email_changed", address);
    track_event(vault, "feature_used", {{"name", "email_change_confirmed"}});
}

}  // namespace

std::expected<void, std::string> request_email_change(SharedVault& state, const std::string& new_email,
                                                      const std::string& current_password) {
    auto session = copy_session(state);
    if (!session) return Failure(session.error());
    const std::string address = normalize_email(new_email);
    if (address.find('@') == std::string::npos) return Failure(std::string("Email inválido"));
    if (address == normalize_email(session->email)) return Failure(std::string("El nuevo email es igual al actual"));
    if (auto refused = refuse_unless_current_password(state, current_password, session->enc_salt)) {
        return Failure(std::move(*refused));
    }

    // The address alone: the password stays salted with the address the account signs in with.
    auto reply = require_success(
        HttpBackendApi::from_environment().update_user(session->access_token, nlohmann::json{{"email", address}}),
        "cambiar email");
    if (!reply) return Failure(reply.error().text());

    auto vault = state.lock();
    vault->log_access("email_change_requested", address);
    track_event(*vault, "feature_used", {{"name", "email_change_requested"}});
    return {};
}

std::expected<std::string, std::string> confirm_email_change(SharedVault& state, const std::string& code,
                                                             const std::string& current_password) {
    auto session = copy_session(state);
    if (!session) return Failure(session.error());
    if (trim_white_space(code).empty()) return Failure(std::string("Escribe el código que recibiste en el nuevo email"));
    if (auto refused = refuse_unless_current_password(state, current_password, session->enc_salt)) {
        return Failure(std::move(*refused));
    }
    std::string held_here = normalize_email(state.lock()->get_setting(kStoredEmail).value_or(session->email));

    const HttpBackendApi backend = HttpBackendApi::from_environment();
    // The password is about to be salted with the new address: it must be the account's current
    // master password, which a device still under an older key does not know it has. Checked
    // before the code, which the check would use up.
    if (auto stale = refuse_unless_current_key(state, backend, session->access_token, session->user_id)) {
        return Failure(std::move(*stale));
    }
    auto addresses = backend_addresses(backend, session->access_token);
    if (!addresses) return Failure(addresses.error().text());
    if (!addresses->pending.empty()) {
        const std::string pending = addresses->pending;
        // The service mails a code to each address and wants both, in either order; the code is
        // checked with the address it was mailed to, which the person need not say.
        auto checked = check_change_code(backend, pending, code, addresses->email);
        if (!checked) return Failure(checked.error().text());
        const bool from_current = *checked == CodeSide::current;
        addresses = backend_addresses(backend, session->access_token);
        if (!addresses) return Failure(addresses.error().text());
        if (addresses->email != pending) {
            return Failure(std::string(from_current ? kEmailChangeNewStillPending : kEmailChangeStillPending));
        }
    } else if (addresses->email == held_here) {
        return Failure(std::string(kNoEmailChangePending));
    }

    const std::string address = addresses->email;
    // The password is repeated when an earlier confirmation set it but never recorded the move;
    // update_account_password takes the backend's refusal of an unchanged password as set.
    if (auto set = update_account_password(backend, session->access_token, address, current_password); !set) {
        return Failure(set.error().text());
    }
    record_new_address(*state.lock(), session->user_id, address);
    return address;
}

}  // namespace tolvarium
