#pragma once
// vault_unlock: opens a vault without a cloud account with its master password.
//
// A task command: it takes the Vault lock only for two short steps and derives the key (600000
// PBKDF2 rounds) on the blocking pool with the lock released, so other commands keep working.
// Wrong passwords feed the shared back-off (unlock_backoff.hpp).

#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "commands/command_result.hpp"
#include "vault/unlock_backoff.hpp"
#include "vault/vault.hpp"
#include "vault/wall_clock.hpp"

namespace tolvarium {

// The vault key from the master password and setting `salt` (standard padded Base64, any decoded
// length). A salt that does not decode: "Error decodificando salt: {decoder's message}".
std::expected<SecretKey, std::string> derive_unlock_key_task(std::string_view password, std::string_view salt_base64);

// Runs `work` on the blocking pool and waits for it to end. Answers an error text (the runtime's
// description) when the work could not complete.
using BlockingRunner = std::function<std::expected<void, std::string>(const std::function<void()>& work)>;

// A BlockingRunner that runs the work on the calling thread; an exception thrown by the work
// becomes its error text.
std::expected<void, std::string> run_on_calling_thread(const std::function<void()>& work);

struct UnlockServices {
    BlockingRunner run_blocking = run_on_calling_thread;
    WallClock clock = system_wall_time;
    // The derivation that run_blocking runs; only tests replace it, to spare the 600000 rounds.
    std::function<std::expected<SecretKey, std::string>(std::string_view, std::string_view)> derive =
        derive_unlock_key_task;
};

// What an unlock carries from its checks, past the key derivation, to its end. Read under the
// Vault lock in the first step; the attempt is already counted (unlock_backoff.hpp).
struct PendingUnlock {
    std::string salt;      // setting `salt`, known to decode
    std::string verifier;  // setting `verifier`, empty when absent
    KeyTicket ticket;
    UnlockAttempt attempt;
};

}  // namespace tolvarium

namespace tolvarium::commands {

// vault_unlock's first step, under the Vault lock: the back-off check, the salt, and the
// attempt's admission. Answers the pending attempt, or the command's answer when it ends here
// (refused while blocked, false without a salt, the salt's decoding error).
std::variant<CommandResult<bool>, PendingUnlock> begin_vault_unlock(SharedVault& state, const WallClock& clock);

// vault_unlock's last step, with what the derivation gave for `pending.salt`: a derivation error
// withdraws the attempt and is the answer; otherwise as vault_unlock below.
CommandResult<bool> finish_vault_unlock(const PendingUnlock& pending, std::expected<SecretKey, std::string> derived,
                                        SharedVault& state, const WallClock& clock);

// The two steps with the derivation between them, through services.run_blocking; the caller's
// thread waits for it (the dispatcher's task form, which does not wait, is in lib/bindings).
//
// true: unlocked (key installed, back-off cleared, "unlock_ok" logged, fields still stored in
// clear encrypted once, telemetry "vault_unlock"). false: wrong password (counted, "unlock_fail"
// logged, the key held before untouched), no setting `salt` (nothing counted), or a stale
// attempt: the salt or verifier changed, or the vault was locked, while the key was derived
// (nothing installed, nothing counted or logged; see Vault::install_key_if_current).
// Errors: the back-off's "Demasiados intentos fallidos. Espera {}s ...", "Error decodificando
// salt: {}", a failed derivation task's text (nothing counted in these three), or the VaultError
// text of the one-time encryption (the vault then stays unlocked).
CommandResult<bool> vault_unlock(const std::string& password, SharedVault& state,
                                 const UnlockServices& services = {});

}  // namespace tolvarium::commands
