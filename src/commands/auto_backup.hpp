#pragma once
// Automatic backups: backup text version 2 (backup_text.hpp) written to a folder the user chose,
// on the schedule of auto_backup_schedule.hpp (checked every 300 s by auto_backup_loop) and on
// demand (auto_backup_now). Version 2 is encrypted under SHA-256(vault key || label), so no
// password is asked for; import_encrypted_backup reads it back on any device of the
// account (backup_commands.hpp). Files are created owner-only (0600), named
// "tolvarium_backup_YYYYMMDD_HHMMSS.tvbk2" by the UTC time, and never deleted.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "commands/auto_backup_schedule.hpp"
#include "commands/command_result.hpp"
#include "commands/export_reading.hpp"
#include "vault/vault.hpp"
#include "vault/wall_clock.hpp"

namespace tolvarium {

inline constexpr std::chrono::seconds kAutoBackupCheckSecs{300};
// Mixed into the vault key to make the automatic-backup key; fixed for every build, so that all
// builds make the same key from the same vault key.
inline constexpr std::string_view kAutoBackupKeyLabel = "TOLVARIUM-AUTOBACKUP-KEY";

// The configuration as read (an unreadable setting counts as absent), with the failure that the
// background check recorded, if any; never fails.
AutoBackupConfig get_auto_backup_config(Vault& vault);

// Writes auto_backup_enabled, _interval_hours, _dir and _hour in that order, all or none (one
// transaction): a failure is answered, so that a configuration that was not stored never shows as
// saved. Nothing is validated (an interval 0 and an empty folder are stored as given). A change of
// the switch, the interval or the folder forgets the recorded failure (auto_backup_failure.hpp),
// in the same transaction, so the next check tries at once.
DbResult<void> set_auto_backup_config(Vault& vault, bool enabled, std::uint64_t interval_hours, std::string_view dir,
                                      std::int32_t preferred_hour);

// The schedule rule over the stored configuration and auto_backup_last, at `now`.
bool is_auto_backup_due(Vault& vault, SystemTime now);

// SHA-256 over the vault key followed by kAutoBackupKeyLabel.
SecretKey auto_backup_key(const SecretKey& vault_key);

// "TVBK.2.{salt}.{payload}", the salt being the one the vault key was made from (the account's, or
// the local one), so that the master password of this moment opens the backup later. Errors: Locked, Db, Crypto, and the entries that do not
// decrypt (build_backup_json): no backup is made that would restore them damaged.
std::expected<std::string, ExportFailure> build_auto_backup(Vault& vault);

// "tolvarium_backup_{%Y%m%d_%H%M%S of the UTC time}.tvbk2".
std::string auto_backup_file_name(SystemTime now);

// One check of the background task, with the Vault lock held by the caller: when the vault is
// unlocked, a backup is due, no earlier failure asks to wait and a folder is set, builds and
// writes one; on success stores auto_backup_last, logs "auto_backup" with the file name and
// forgets any failure. A failure to build it (its text names unreadable entries by id, never by
// title, since the log is stored in clear) or to write it ("Error al guardar backup: {}") is
// recorded as auto_backup_failure.hpp says; the backup stays due.
void run_auto_backup_check(Vault& vault, const WallClock& clock = system_wall_time);

// One pass of the background task: when a state is given, takes its lock and runs one check.
void run_auto_backup_pass(SharedVault* state, const WallClock& clock = system_wall_time);

// What the background task needs from the runtime.
struct AutoBackupLoopHooks {
    // Waits on the runtime's timer; answering false ends the loop (only tests stop it).
    std::function<bool(std::chrono::seconds)> sleep;
    // The shared Vault state, or null while none is registered.
    std::function<std::shared_ptr<SharedVault>()> find_vault;
    WallClock clock = system_wall_time;
};

// The background task: sleeps kAutoBackupCheckSecs, runs one check under the Vault lock, and
// repeats for the life of the process (each period counted from the end of the check). Sends no
// telemetry and never fails.
void auto_backup_loop(const AutoBackupLoopHooks& hooks);

}  // namespace tolvarium

namespace tolvarium::commands {

// The command bodies take the Vault lock for their whole run.

// The configuration with auto_backup_last as stored (null when absent); works while locked.
AutoBackupConfig get_auto_backup_config(SharedVault& state);

// Stores the four settings, all or none; works while locked. Error: the database's text.
CommandResult<void> set_auto_backup_config(bool enabled, std::uint64_t interval_hours, const std::string& dir,
                                           std::int32_t preferred_hour, SharedVault& state);

// Writes a backup now, whether or not automatic backups are enabled or due, and answers the
// file's full path. Errors: "Configura un directorio de backup antes de continuar" (no folder),
// the VaultError text of building it ("El vault está bloqueado", ...), "Error al guardar backup:
// {the operating system's text}". On success as a check's success, plus telemetry
// "feature_used" {name: "auto_backup_run"}.
CommandResult<std::string> auto_backup_now(SharedVault& state, const WallClock& clock = system_wall_time);

}  // namespace tolvarium::commands
