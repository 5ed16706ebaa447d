#pragma once
// The account's recovery codes on the backend, where a code is spent once whichever device uses
// it: the codes are kept there as hashes next to their sealed records (never the codes), and
// spend_recovery_code hands a record back to the one use that spends its code.
//
// None of these may be called with the Vault lock held.

#include <string>
#include <string_view>
#include <vector>

#include "cloud/client/backend_api.hpp"
#include "cloud/recovery/recovery_entry.hpp"

namespace tolvarium {

inline constexpr const char* kRecoveryCodeSpent = "Código de recuperación ya usado";
inline constexpr const char* kRecoveryCodeRetired =
    "Este código de recuperación se generó antes del último cambio de contraseña maestra o de códigos nuevos y ya no sirve";
inline constexpr const char* kRecoveryCodeTooManyTries =
    "Demasiados intentos con códigos de recuperación. Espera una hora antes de volver a intentarlo.";

// Codes of this file that were kept only in the account's profile copy, from before the account
// kept its codes as hashes: they are no longer spendable anywhere.
inline constexpr const char* kOldRecoveryCodes = "Estos códigos son de una versión anterior: crea códigos nuevos";

// Codes refused because this device's key is not the account's current one.
inline constexpr const char* kRecoveryCodesNeedCurrentKey =
    "Desbloquea con la contraseña maestra actual antes de crear códigos";

// The hex SHA-256 of the normalised code under this program's label: what the backend keeps and
// is asked for. A code has about 119 bits, so its hash gives no way back to it.
std::string recovery_code_hash(std::string_view code);

// store_recovery_codes: the session's account's live codes become `codes` (entries[n] opens with
// codes[n]), made under the account's key epoch `key_epoch`; the earlier ones retired. Empty
// lists retire them all, under any epoch. Codes for an epoch the account has left are refused
// with kRecoveryCodesNeedCurrentKey; any other refusal goes through map_backend_error with
// `action_label`.
CloudResult<void> store_account_recovery_codes(const BackendApi& backend, const std::string& access_token,
                                               const std::vector<std::string>& codes,
                                               const std::vector<RecoveryEntry>& entries, long long key_epoch,
                                               std::string_view action_label);

// Every live code of the session's account retired (a clear, a master-password change).
CloudResult<void> retire_account_recovery_codes(const BackendApi& backend, const std::string& access_token);

// How many of the account's codes can still be spent. Errors: from_transport, the refusal, Server
// for an unreadable answer.
CloudResult<std::size_t> fetch_unspent_recovery_codes(const BackendApi& backend, const std::string& access_token);

// spend_recovery_code for the account `email` (normalised) and `code`: the sealed record when
// this call spent the code; otherwise the message kRecoveryCodeSpent, kRecoveryCodeRetired,
// kWrongRecoveryCode (also for an address without codes or without an account: the answer tells
// no address apart) or kRecoveryCodeTooManyTries. A refusal or an unreadable reply is an error.
CloudResult<RecoveryEntry> spend_account_recovery_code(const BackendApi& backend, const std::string& email,
                                                       std::string_view code);

// This device's memory of the codes it spent (their hashes, setting "recovery_codes_spent"), so
// that a spent code is named as such rather than as a wrong one. Caller holds the Vault lock.
void remember_spent_recovery_code(Vault& vault, std::string_view code);
bool recovery_code_was_spent_here(Vault& vault, std::string_view code);

}  // namespace tolvarium
