#include "commands/auto_backup.hpp"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>

#include "command_test_support.hpp"
#include "commands/backup_commands.hpp"
#include "commands/backup_text.hpp"
#include "commands/auto_backup_failure.hpp"
#include "vault/bound_statement.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium {
namespace {

using namespace std::chrono;
using testing::count_log_events;
using testing::entry_input;
using testing::TelemetryRecorder;

const SystemTime kNow = SystemTime(sys_days(2026y / 3 / 14) + hours(8) + minutes(15) + seconds(2) + milliseconds(250));

WallClock fixed_clock(SystemTime at) {
    return [at] { return at; };
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

unsigned file_mode(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// Files of this process may grow to `bytes` and no further while it lives: a write past it fails
// with "File too large" part-way, as on a disk that fills up during the write.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        previous_signal_ = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previous_signal_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previous_signal_)(int) = SIG_DFL;
};

class AutoBackupTest : public testing::SharedVaultTest {
protected:
    AutoBackupTest() {
        vault.install_key(testing::test_key());
        std::filesystem::create_directory(folder());
        EXPECT_TRUE(vault.add_entry(entry_input("Correo", "ana", "pw", "https://mail.example", "n", "General")));
    }

    std::filesystem::path folder() const { return tmp.path() / "backups"; }
    std::vector<std::filesystem::path> files() const {
        std::vector<std::filesystem::path> out;
        for (const auto& f : std::filesystem::directory_iterator(folder())) out.push_back(f.path());
        return out;
    }
    void configure(bool enabled, std::uint64_t interval, std::string dir, std::int32_t hour) {
        set_auto_backup_config(vault, enabled, interval, dir, hour);
    }

    TelemetryRecorder telemetry{*state};
};

TEST_F(AutoBackupTest, ConfigurationIsStoredAsTextAndReadBackWhileLocked) {
    vault.clear_key();
    EXPECT_EQ(commands::get_auto_backup_config(*state), (AutoBackupConfig{false, 168, "", std::nullopt, -1}));
    commands::set_auto_backup_config(true, 24, "/some/dir", 9, *state);
    EXPECT_EQ(vault.get_setting("auto_backup_enabled"), "true");
    EXPECT_EQ(vault.get_setting("auto_backup_interval_hours"), "24");
    EXPECT_EQ(vault.get_setting("auto_backup_dir"), "/some/dir");
    EXPECT_EQ(vault.get_setting("auto_backup_hour"), "9");
    ASSERT_TRUE(vault.set_setting("auto_backup_last", "not a time"));
    EXPECT_EQ(commands::get_auto_backup_config(*state), (AutoBackupConfig{true, 24, "/some/dir", "not a time", 9}));

    // Nothing is validated; an hour outside the day is stored as "-1".
    commands::set_auto_backup_config(false, 0, "", 24, *state);
    EXPECT_EQ(vault.get_setting("auto_backup_hour"), "-1");
    EXPECT_EQ(commands::get_auto_backup_config(*state), (AutoBackupConfig{false, 0, "", "not a time", -1}));
}

TEST_F(AutoBackupTest, AConfigurationThatCannotBeStoredSaysSoAndChangesNothing) {
    ASSERT_TRUE(commands::set_auto_backup_config(true, 24, "/some/dir", 9, *state));
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only=ON"));
    EXPECT_EQ(commands::set_auto_backup_config(false, 168, "/other/dir", 3, *state),
              std::unexpected(std::string("attempt to write a readonly database")));
    ASSERT_TRUE(vault.connection().execute_batch("PRAGMA query_only=OFF"));
    EXPECT_EQ(commands::get_auto_backup_config(*state), (AutoBackupConfig{true, 24, "/some/dir", std::nullopt, 9}));
}

TEST_F(AutoBackupTest, BackupNowWritesAnOwnerOnlyVersion2FileAndRecordsIt) {
    configure(false, 168, folder().string(), -1);
    const auto path = commands::auto_backup_now(*state, fixed_clock(kNow));
    ASSERT_TRUE(path) << path.error();
    const auto expected_path = folder() / "tolvarium_backup_20260314_081502.tvbk2";
    EXPECT_EQ(*path, expected_path.string());
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{expected_path});
    EXPECT_EQ(file_mode(expected_path), 0600u);

    const std::string text = read_file(expected_path);
    const auto parts = split_backup_text(text, "2");
    ASSERT_TRUE(parts) << text;
    EXPECT_EQ(parts->salt_base64.size(), 24u);
    EXPECT_EQ(decrypt_field(parts->payload, auto_backup_key(testing::test_key())).value(),
              build_backup_json(vault, BackupMembers::ContentAndIdentity).value());
    EXPECT_FALSE(decrypt_field(parts->payload, auto_backup_key(testing::test_key(8))));

    EXPECT_EQ(vault.get_setting("auto_backup_last"), "2026-03-14T08:15:02.250+00:00");
    auto log = vault.list_access_log(1).value();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event_type, "auto_backup");
    EXPECT_EQ(log[0].detail, "tolvarium_backup_20260314_081502.tvbk2");
    EXPECT_EQ(telemetry.summary(), std::vector<std::string>{R"(feature_used {"name":"auto_backup_run"})"});

    // The backup import reads it back under the vault's key, with nothing typed; the vault
    // already holds every entry of it, so nothing changes.
    const auto before = testing::plain_entries(vault);
    EXPECT_EQ(commands::import_encrypted_backup(text, "", *state), (ImportCounts{0, 0, before.size()}));
    EXPECT_EQ(testing::plain_entries(vault), before);
}

TEST_F(AutoBackupTest, SameSecondReplacesTheFileAndAnExistingFileBecomesOwnerOnly) {
    configure(false, 168, folder().string(), -1);
    const auto target = folder() / auto_backup_file_name(kNow);
    {
        std::ofstream old(target);
        old << "previous content that is longer than nothing";
    }
    ::chmod(target.c_str(), 0644);
    ASSERT_TRUE(commands::auto_backup_now(*state, fixed_clock(kNow)));
    const std::string first = read_file(target);
    ASSERT_TRUE(commands::auto_backup_now(*state, fixed_clock(kNow + milliseconds(500))));
    EXPECT_EQ(files().size(), 1u);
    EXPECT_EQ(file_mode(target), 0600u);
    EXPECT_TRUE(read_file(target).starts_with("TVBK.2."));
    EXPECT_NE(read_file(target), first);  // fresh random salt and nonce
}

TEST_F(AutoBackupTest, BackupNowFailures) {
    configure(true, 168, "", -1);
    EXPECT_EQ(commands::auto_backup_now(*state), std::unexpected(std::string("Configura un directorio de backup antes de continuar")));

    configure(true, 168, (folder() / "missing").string(), -1);
    EXPECT_EQ(commands::auto_backup_now(*state),
              std::unexpected(std::string("Error al guardar backup: No such file or directory")));
    EXPECT_EQ(vault.get_setting("auto_backup_last"), std::nullopt);

    vault.clear_key();
    configure(true, 168, folder().string(), -1);
    EXPECT_EQ(commands::auto_backup_now(*state), std::unexpected(std::string("El vault está bloqueado")));

    EXPECT_TRUE(files().empty());
    EXPECT_EQ(count_log_events(vault, "auto_backup"), 0u);
    EXPECT_EQ(count_log_events(vault, "auto_backup_error"), 0u);
    EXPECT_TRUE(telemetry.events().empty());
}

TEST_F(AutoBackupTest, AWriteThatFailsPartWayLeavesNoPartialFileAndKeepsTheEarlierOne) {
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(vault.add_entry(entry_input("Entrada " + std::to_string(i), "u", "p")));
    configure(true, 168, folder().string(), -1);
    const auto target = folder() / auto_backup_file_name(kNow);
    ASSERT_TRUE(commands::auto_backup_now(*state, fixed_clock(kNow)));
    const std::string earlier = read_file(target);
    ASSERT_GT(earlier.size(), 2048u);
    ASSERT_TRUE(vault.delete_setting("auto_backup_last"));

    {
        const FileSizeLimit limit(1024);  // the next backup of this name breaks off after 1 KiB
        EXPECT_EQ(commands::auto_backup_now(*state, fixed_clock(kNow)),
                  std::unexpected(std::string("Error al guardar backup: File too large")));
        run_auto_backup_check(vault, fixed_clock(kNow));
    }
    // The complete earlier file is still the only file: no truncated copy, no leftover.
    EXPECT_EQ(files(), std::vector<std::filesystem::path>{target});
    EXPECT_EQ(read_file(target), earlier);
    EXPECT_EQ(vault.get_setting("auto_backup_last"), std::nullopt);
    EXPECT_TRUE(is_auto_backup_due(vault, kNow));
}

TEST_F(AutoBackupTest, CheckWritesOnlyWhenUnlockedDueAndAFolderIsSet) {
    struct Case {
        const char* name;
        bool unlocked;
        bool enabled;
        std::string dir;
        std::optional<std::string> last;
        bool writes;
    };
    const std::string here = folder().string();
    const Case cases[] = {
        {"due", true, true, here, std::nullopt, true},
        {"unreadable last time counts as never", true, true, here, "yesterday", true},
        {"locked", false, true, here, std::nullopt, false},
        {"disabled", true, false, here, std::nullopt, false},
        {"no folder", true, true, "", std::nullopt, false},
        {"not due yet", true, true, here, "2026-03-14T07:15:02+00:00", false},
    };
    for (const auto& c : cases) {
        for (const auto& f : files()) std::filesystem::remove(f);
        configure(c.enabled, 2, c.dir, -1);
        if (c.last) {
            ASSERT_TRUE(vault.set_setting("auto_backup_last", *c.last));
        } else {
            ASSERT_TRUE(vault.delete_setting("auto_backup_last"));
        }
        if (c.unlocked) {
            vault.install_key(testing::test_key());
        } else {
            vault.clear_key();
        }
        run_auto_backup_check(vault, fixed_clock(kNow));
        EXPECT_EQ(files().size(), c.writes ? 1u : 0u) << c.name;
        EXPECT_EQ(vault.get_setting("auto_backup_last"),
                  c.writes ? std::optional<std::string>("2026-03-14T08:15:02.250+00:00") : c.last)
            << c.name;
    }
    EXPECT_TRUE(telemetry.events().empty());
}

// A backup that keeps failing, checked every 300 s for three days: one access-log event per kind
// of failure (the log keeps only its last rows, and must keep the other security events), attempts
// that space out up to a day, and the failure in the configuration the panel shows, until a
// backup is written.
TEST_F(AutoBackupTest, ALastingFailureIsLoggedOncePerKindAndRetriedLessAndLessOften) {
    const auto missing = folder() / "missing";
    configure(true, 168, missing.string(), -1);
    SystemTime now = kNow;
    std::vector<std::int64_t> gaps;
    std::optional<SystemTime> last_attempt;
    const auto check_for = [&](seconds how_long) {
        for (const SystemTime end = now + how_long; now < end; now += kAutoBackupCheckSecs) {
            const auto before = read_auto_backup_failure(vault);
            run_auto_backup_check(vault, fixed_clock(now));
            const auto after = read_auto_backup_failure(vault);
            if (after && (!before || after->attempts != before->attempts)) {
                if (last_attempt) gaps.push_back(duration_cast<seconds>(now - *last_attempt).count());
                last_attempt = now;
            }
        }
    };

    check_for(hours(72));
    EXPECT_EQ(gaps, (std::vector<std::int64_t>{300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 76800, 86400}));
    EXPECT_EQ(count_log_events(vault, "auto_backup_error"), 1u);
    const auto shown = commands::get_auto_backup_config(*state).failure;
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->kind, "write");
    EXPECT_EQ(shown->detail, "Error al guardar backup: No such file or directory");
    EXPECT_EQ(shown->since, "2026-03-14T08:15:02.250+00:00");
    EXPECT_EQ(shown->attempts, 11u);
    EXPECT_EQ(vault.get_setting("auto_backup_last"), std::nullopt);

    // Another kind of failure is logged once more.
    std::filesystem::create_directory(missing);
    const auto id = vault.add_entry(entry_input("Banco")).value();
    ASSERT_TRUE(run_bound(vault.connection(), "UPDATE entries SET notes=?1 WHERE id=?2",
                          {encrypt_field("n", testing::test_key(99)).value(), id}));
    check_for(hours(24));
    EXPECT_EQ(count_log_events(vault, "auto_backup_error"), 2u);
    EXPECT_EQ(commands::get_auto_backup_config(*state).failure->kind, "unreadable_entries");

    // A backup written ends it: the failure is gone, and the next one is logged again.
    ASSERT_TRUE(run_bound(vault.connection(), "DELETE FROM entries WHERE id=?1", {id}));
    check_for(hours(24));
    EXPECT_EQ(count_log_events(vault, "auto_backup"), 1u);
    EXPECT_EQ(commands::get_auto_backup_config(*state).failure, std::nullopt);
    std::filesystem::remove_all(missing);
    ASSERT_TRUE(vault.set_setting("auto_backup_last", "2020-01-01T00:00:00Z"));
    run_auto_backup_check(vault, fixed_clock(now));
    EXPECT_EQ(count_log_events(vault, "auto_backup_error"), 3u);
}

// A lasting failure waits up to a day between attempts; a person who mends the configuration in
// the panel (a good folder, another interval, switching it on again) must not wait that day, nor
// keep seeing the old error: the changed configuration forgets the failure and the next check
// tries at once. Saving the same configuration again leaves the wait as it was.
TEST_F(AutoBackupTest, AChangedConfigurationEndsTheWaitAfterALastingFailure) {
    struct Change {
        const char* name;
        bool enabled;
        std::uint64_t interval;
        bool good_folder;
    };
    const Change changes[] = {
        {"a good folder", true, 168, true},
        {"another interval", true, 24, false},
        {"switched off and on", false, 168, false},
    };
    for (const auto& change : changes) {
        const auto missing = folder() / "missing";
        ASSERT_TRUE(vault.connection().execute_batch("DELETE FROM settings WHERE key LIKE 'auto_backup%'"));
        configure(true, 168, missing.string(), -1);
        SystemTime now = kNow;
        for (int check = 0; check < 200; ++check, now += kAutoBackupCheckSecs) run_auto_backup_check(vault, fixed_clock(now));
        ASSERT_TRUE(auto_backup_waits_after_failure(vault, now)) << change.name;

        configure(true, 168, missing.string(), -1);
        EXPECT_TRUE(auto_backup_waits_after_failure(vault, now)) << change.name << ": the same configuration saved again";

        if (!change.good_folder) std::filesystem::create_directory(missing);
        configure(change.enabled, change.interval, change.good_folder ? folder().string() : missing.string(), -1);
        if (!change.enabled) configure(true, change.interval, missing.string(), -1);
        EXPECT_EQ(commands::get_auto_backup_config(*state).failure, std::nullopt) << change.name;
        EXPECT_FALSE(auto_backup_waits_after_failure(vault, now)) << change.name;
        const auto written_before = count_log_events(vault, "auto_backup");
        run_auto_backup_check(vault, fixed_clock(now));
        EXPECT_EQ(count_log_events(vault, "auto_backup"), written_before + 1) << change.name << ": tried at once";
        std::filesystem::remove_all(missing);
    }
}

TEST_F(AutoBackupTest, CheckThatCannotBuildTheBackupLogsWhy) {
    configure(true, 168, folder().string(), -1);
    ASSERT_TRUE(vault.connection().execute_batch("DROP TABLE entries"));
    run_auto_backup_check(vault, fixed_clock(kNow));
    auto log = vault.list_access_log(1).value();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].event_type, "auto_backup_error");
    EXPECT_TRUE(log[0].detail.starts_with("Error de base de datos: ")) << log[0].detail;
    EXPECT_TRUE(files().empty());
}

TEST_F(AutoBackupTest, FileNameUsesUtcWhateverTheLocalZone) {
    testing::ScopedEnv tz("TZ", "Asia/Tokyo");
    tzset();
    EXPECT_EQ(auto_backup_file_name(kNow), "tolvarium_backup_20260314_081502.tvbk2");
}

class AutoBackupLoopTest : public testing::SharedVaultTest {};

TEST_F(AutoBackupLoopTest, SleepsBeforeEachCheckAndChecksOnlyOnceTheStateExists) {
    const auto folder = tmp.path() / "backups";
    std::filesystem::create_directory(folder);
    {
        auto held = state->lock();
        held->install_key(testing::test_key());
        set_auto_backup_config(*held, true, 0, folder.string(), -1);
    }

    std::vector<seconds> sleeps;
    std::vector<std::size_t> files_seen;
    int lookups = 0;
    AutoBackupLoopHooks hooks;
    hooks.sleep = [&](seconds d) {
        sleeps.push_back(d);
        files_seen.push_back(static_cast<std::size_t>(
            std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator())));
        return sleeps.size() <= 3;
    };
    hooks.find_vault = [&]() -> std::shared_ptr<SharedVault> { return ++lookups == 1 ? nullptr : state; };
    SystemTime now = kNow;
    hooks.clock = [&] { return now; };
    // Each check runs one second later, so each writes a file of its own.
    auto sleep = hooks.sleep;
    hooks.sleep = [&, sleep](seconds d) {
        now += seconds(1);
        return sleep(d);
    };

    auto_backup_loop(hooks);

    EXPECT_EQ(sleeps, std::vector<seconds>(4, seconds(300)));
    // No state at the first check, then one file per check.
    EXPECT_EQ(files_seen, (std::vector<std::size_t>{0, 0, 1, 2}));
}

}  // namespace
}  // namespace tolvarium
