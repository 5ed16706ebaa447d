#include "commands/auto_backup.hpp"

#include <array>
#include <cerrno>
#include <fcntl.h>
#include <cstdlib>
#include <ctime>
#include <fmt/format.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

#include "cloud/account/stored_session_settings.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "commands/auto_backup_failure.hpp"
#include "commands/backup_commands.hpp"
#include "commands/backup_text.hpp"
#include "support/base64.hpp"
#include "support/logging.hpp"
#include "support/private_file.hpp"
#include "support/rfc3339.hpp"
#include "support/crypto/secure_random.hpp"
#include "vault/field_cipher.hpp"
#include "vault/write_transaction.hpp"
#include "support/crypto/hashes.hpp"
#include "support/crypto/wipe.hpp"

namespace tolvarium {
namespace {

constexpr const char* kEnabled = "auto_backup_enabled";
constexpr const char* kInterval = "auto_backup_interval_hours";
constexpr const char* kDir = "auto_backup_dir";
constexpr const char* kHour = "auto_backup_hour";
constexpr const char* kLast = "auto_backup_last";

struct WrittenBackup {
    std::filesystem::path path;
    std::string file_name;
};

// Writes `text` to a new file in the configured folder and records it; the caller holds the lock.
std::expected<WrittenBackup, std::string> write_and_record(Vault& vault, const std::string& dir,
                                                           std::string_view text, const WallClock& clock) {
    WrittenBackup written;
    written.file_name = auto_backup_file_name(clock());
    written.path = std::filesystem::path(dir) / written.file_name;
    if (auto saved = write_private_file(written.path, text); !saved) return std::unexpected(saved.error());
    (void)vault.set_setting(kLast, format_rfc3339_utc(clock()));
    vault.log_access("auto_backup", written.file_name);
    clear_auto_backup_failure(vault);
    return written;
}

// The kind of a failure to build a backup, as the failure record tells kinds apart.
std::string_view failure_kind(const ExportFailure& failure) {
    if (!failure.unreadable_ids.empty()) return "unreadable_entries";
    switch (failure.error.kind()) {
        case VaultError::Kind::Db: return "database";
        case VaultError::Kind::Crypto: return "cipher";
        default: return "other";
    }
}

// The third part of an automatic backup: the salt the vault key was made from (the account's for
// an account vault, else the local one), so that the master password the vault had when the
// backup was made opens it on any vault, a new one after a lost file or a changed password
// included. 16 random bytes when the vault holds no readable salt.
std::string salt_of_vault_key(Vault& vault) {
    for (const char* name : {kStoredEncSalt, "salt"}) {
        auto salt = vault.get_setting(name);
        if (salt && !salt->empty() && base64_decode(*salt)) return std::move(*salt);
    }
    std::array<std::uint8_t, kBackupSaltSize> random;
    fill_random(random);
    return base64_encode(random);
}

}  // namespace

AutoBackupConfig get_auto_backup_config(Vault& vault) {
    AutoBackupConfig config;
    config.enabled = read_enabled_setting(vault.get_setting(kEnabled));
    config.interval_hours = read_interval_setting(vault.get_setting(kInterval));
    config.dir = vault.get_setting(kDir).value_or("");
    config.last_backup = vault.get_setting(kLast);
    config.preferred_hour = read_hour_setting(vault.get_setting(kHour));
    config.failure = read_auto_backup_failure(vault);
    return config;
}

DbResult<void> set_auto_backup_config(Vault& vault, bool enabled, std::uint64_t interval_hours, std::string_view dir,
                                      std::int32_t preferred_hour) {
    auto transaction = WriteTransaction::begin(vault.connection());
    if (!transaction) return std::unexpected(transaction.error());
    const std::pair<std::string_view, std::string> values[] = {
        {kEnabled, enabled ? "true" : "false"},
        {kInterval, std::to_string(interval_hours)},
        {kDir, std::string(dir)},
        {kHour, hour_setting_text(preferred_hour)},
    };
    const AutoBackupConfig before = get_auto_backup_config(vault);
    for (const auto& [key, value] : values) {
        if (auto stored = vault.set_setting(key, value); !stored) return stored;
    }
    // A failure belongs to the configuration it happened under: once the person changes what the
    // check does (a mended folder, another interval, switched on again), the day-long wait and
    // the old error go, and the next check tries at once.
    if (before.enabled != enabled || before.interval_hours != interval_hours || before.dir != dir) {
        if (auto cleared = vault.delete_setting(kAutoBackupFailureSetting); !cleared) return cleared;
    }
    return transaction->commit();
}

bool is_auto_backup_due(Vault& vault, SystemTime now) {
    const AutoBackupConfig config = get_auto_backup_config(vault);
    std::optional<SystemTime> last;
    if (config.last_backup) last = parse_rfc3339(*config.last_backup);
    return is_auto_backup_due(config, last, now);
}

SecretKey auto_backup_key(const SecretKey& vault_key) {
    std::array<std::uint8_t, SecretKey::kSize + kAutoBackupKeyLabel.size()> input;
    std::copy(vault_key.bytes().begin(), vault_key.bytes().end(), input.begin());
    std::copy(kAutoBackupKeyLabel.begin(), kAutoBackupKeyLabel.end(), input.begin() + SecretKey::kSize);
    static_assert(kSha256Size == SecretKey::kSize);
    Sha256Digest digest = sha256(input);
    SecretKey key(digest);
    wipe(input);
    wipe(digest);
    return key;
}

std::expected<std::string, ExportFailure> build_auto_backup(Vault& vault) {
    auto json = build_backup_json(vault, BackupMembers::ContentAndIdentity);
    if (!json) return std::unexpected(std::move(json.error()));
    auto vault_key = vault.require_key();
    if (!vault_key) return std::unexpected(ExportFailure{vault_key.error(), {}});
    const SecretKey key = auto_backup_key(*vault_key);
    auto payload = encrypt_field(*json, key);
    if (!payload) return std::unexpected(ExportFailure{VaultError::crypto(payload.error()), {}});
    return join_backup_text('2', salt_of_vault_key(vault), *payload);
}

std::string auto_backup_file_name(SystemTime now) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(std::chrono::floor<std::chrono::seconds>(now));
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d_%H%M%S", &utc);
    return fmt::format("tolvarium_backup_{}.tvbk2", stamp);
}

void run_auto_backup_check(Vault& vault, const WallClock& clock) {
    const SystemTime now = clock();
    if (vault.is_locked() || !is_auto_backup_due(vault, now) || auto_backup_waits_after_failure(vault, now)) return;
    const AutoBackupConfig config = get_auto_backup_config(vault);
    if (config.dir.empty()) return;
    auto text = build_auto_backup(vault);
    if (!text) {
        record_auto_backup_failure(vault, failure_kind(text.error()), text.error().log_detail(), now);
        return;
    }
    // auto_backup_last keeps its value, so the backup stays due and is tried again once the
    // wait after the failure has passed.
    if (auto written = write_and_record(vault, config.dir, *text, clock); !written) {
        module_logger("auto_backup")->warn("automatic backup not written to {}: {}", config.dir, written.error());
        record_auto_backup_failure(vault, "write", fmt::format("Error al guardar backup: {}", written.error()), now);
    }
}

void run_auto_backup_pass(SharedVault* state, const WallClock& clock) {
    if (!state) return;
    run_auto_backup_check(*state->lock(), clock);
}

void auto_backup_loop(const AutoBackupLoopHooks& hooks) {
    while (hooks.sleep(kAutoBackupCheckSecs)) run_auto_backup_pass(hooks.find_vault().get(), hooks.clock);
}

}  // namespace tolvarium

namespace tolvarium::commands {

AutoBackupConfig get_auto_backup_config(SharedVault& state) {
    auto vault = state.lock();
    return tolvarium::get_auto_backup_config(*vault);
}

CommandResult<void> set_auto_backup_config(bool enabled, std::uint64_t interval_hours, const std::string& dir,
                                           std::int32_t preferred_hour, SharedVault& state) {
    auto vault = state.lock();
    if (auto stored = tolvarium::set_auto_backup_config(*vault, enabled, interval_hours, dir, preferred_hour); !stored) {
        return std::unexpected(stored.error().text());
    }
    return {};
}

CommandResult<std::string> auto_backup_now(SharedVault& state, const WallClock& clock) {
    auto vault = state.lock();
    const AutoBackupConfig config = tolvarium::get_auto_backup_config(*vault);
    if (config.dir.empty()) return std::unexpected(std::string("Configura un directorio de backup antes de continuar"));
    auto text = build_auto_backup(*vault);
    if (!text) return std::unexpected(text.error().error.text());
    auto written = write_and_record(*vault, config.dir, *text, clock);
    if (!written) return std::unexpected(fmt::format("Error al guardar backup: {}", written.error()));
    track_event(*vault, "feature_used", {{"name", "auto_backup_run"}});
    return written->path.string();
}

}  // namespace tolvarium::commands
