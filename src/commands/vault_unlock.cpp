#include "commands/vault_unlock.hpp"

#include <fmt/format.h>
#include <optional>

#include "cloud/telemetry/track_event.hpp"
#include "support/base64.hpp"
#include "vault/field_cipher.hpp"
#include "vault/unlock_backoff.hpp"
#include "vault/vault_key.hpp"

namespace tolvarium {

std::expected<SecretKey, std::string> derive_unlock_key_task(std::string_view password, std::string_view salt_base64) {
    auto salt = base64_decode(salt_base64);
    if (!salt) return std::unexpected(fmt::format("Error decodificando salt: {}", salt.error()));
    return derive_key_from_salt(password, *salt);
}

std::expected<void, std::string> run_on_calling_thread(const std::function<void()>& work) {
    try {
        work();
    } catch (const std::exception& e) {
        return std::unexpected(std::string(e.what()));
    } catch (...) {
        return std::unexpected(std::string("la tarea de derivación falló"));
    }
    return {};
}

namespace {

// The password is right exactly when the verifier decrypts under the key to the verifier text;
// an absent or empty verifier never matches.
bool verifier_matches(std::string_view verifier, const SecretKey& key) {
    if (verifier.empty()) return false;
    auto plain = decrypt_field(verifier, key);
    return plain && *plain == kVerifierPlaintext;
}

}  // namespace

}  // namespace tolvarium

namespace tolvarium::commands {

std::variant<CommandResult<bool>, PendingUnlock> begin_vault_unlock(SharedVault& state, const WallClock& clock) {
    auto vault = state.lock();
    const WallTime now = clock();
    if (auto refusal = backoff_refusal(*vault, now)) return CommandResult<bool>(std::unexpected(std::move(*refusal)));
    auto stored_salt = vault->get_setting("salt");
    if (!stored_salt) return CommandResult<bool>(false);
    // A salt that cannot decode proves nothing about the password, so it is refused before
    // the attempt is counted.
    if (auto decoded = base64_decode(*stored_salt); !decoded) {
        return CommandResult<bool>(std::unexpected(fmt::format("Error decodificando salt: {}", decoded.error())));
    }
    PendingUnlock pending;
    pending.salt = std::move(*stored_salt);
    pending.verifier = vault->get_setting("verifier").value_or("");
    pending.ticket = vault->key_ticket();
    auto admitted = admit_unlock_attempt(*vault, now);
    if (!admitted) return CommandResult<bool>(std::unexpected(std::move(admitted.error())));
    pending.attempt = *admitted;
    return pending;
}

CommandResult<bool> finish_vault_unlock(const PendingUnlock& pending, std::expected<SecretKey, std::string> derived,
                                        SharedVault& state, const WallClock& clock) {
    if (!derived) {
        withdraw_unlock_attempt(*state.lock(), pending.attempt);
        return std::unexpected(std::move(derived.error()));
    }
    SecretKey key = std::move(*derived);
    const bool right = verifier_matches(pending.verifier, key);

    auto vault = state.lock();
    if (!right) {
        vault->log_access("unlock_fail", "Contraseña incorrecta");
        settle_wrong_password(*vault, clock());
        key.wipe();
        return false;
    }
    // Right for the salt and verifier it read, but a master-password change or a lock came in
    // between: the key is stale and installs nothing. The attempt proved nothing about the
    // current password, so it is not counted either.
    const bool installed = vault->install_key_if_current(key, pending.ticket);
    key.wipe();
    if (!installed) {
        withdraw_unlock_attempt(*vault, pending.attempt);
        return false;
    }
    settle_unlock_success(*vault);
    vault->log_access("unlock_ok", "");
    if (auto encrypted = vault->encrypt_plaintext_fields(); !encrypted) {
        return std::unexpected(encrypted.error().text());
    }
    track_event(*vault, "vault_unlock", nlohmann::json::object());
    return true;
}

CommandResult<bool> vault_unlock(const std::string& password, SharedVault& state, const UnlockServices& services) {
    auto begun = begin_vault_unlock(state, services.clock);
    if (auto* ended = std::get_if<CommandResult<bool>>(&begun)) return std::move(*ended);
    const PendingUnlock& pending = std::get<PendingUnlock>(begun);

    std::optional<std::expected<SecretKey, std::string>> derived;
    auto ran = services.run_blocking([&] { derived = services.derive(password, pending.salt); });
    if (!ran) return finish_vault_unlock(pending, std::unexpected(std::move(ran.error())), state, services.clock);
    if (!derived) {
        return finish_vault_unlock(pending, std::unexpected(std::string("la tarea de derivación no terminó")), state,
                                   services.clock);
    }
    return finish_vault_unlock(pending, std::move(*derived), state, services.clock);
}

}  // namespace tolvarium::commands
