#pragma once
// Shared pieces of the command tests: a telemetry recorder, a shared Vault state on a fresh file,
// and vaults prepared with a known master key.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/telemetry/track_event.hpp"
#include "helpers/vault_fixture.hpp"
#include "helpers/vault_inspection.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

// Readable failure messages for entry contents.
inline void PrintTo(const EntryInput& e, std::ostream* os) {
    *os << "{" << nlohmann::json(std::vector<std::string>{e.title, e.username, e.password, e.url, e.notes, e.category,
                                                           e.entry_type, e.totp_secret, e.custom_fields, e.tags})
                      .dump()
        << "}";
}

}  // namespace tolvarium

namespace tolvarium::testing {

// Records every telemetry event of `state` for the length of its life.
class TelemetryRecorder {
public:
    explicit TelemetryRecorder(SharedVault& state);
    ~TelemetryRecorder();
    TelemetryRecorder(const TelemetryRecorder&) = delete;
    TelemetryRecorder& operator=(const TelemetryRecorder&) = delete;

    std::vector<TelemetryEvent> events() const;
    // "name properties-json" of every event, in order: compact to compare in one expectation.
    std::vector<std::string> summary() const;
    void clear();

private:
    SharedVault& state_;
    struct Shared {
        mutable std::mutex mutex;
        std::vector<TelemetryEvent> events;
    };
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

// The salt "AQIDBAUGBwgJCgsMDQ4PEA==" (bytes 1 to 16) and the keys that 600000 rounds of
// PBKDF2-HMAC-SHA256 make from it for two master passwords, worked out once beforehand so that
// tests derive only what the code under test derives.
inline constexpr const char* kKnownSalt = "AQIDBAUGBwgJCgsMDQ4PEA==";
inline constexpr const char* kOldMaster = "old master";
inline constexpr const char* kNewMaster = "new master";
SecretKey old_master_key();
SecretKey new_master_key();

// Writes settings salt = `salt` and verifier = the verifier text under `key`.
void write_key_check(Vault& vault, const std::string& salt, const SecretKey& key);

// The number of access-log rows with that event type.
std::size_t count_log_events(Vault& vault, const std::string& event_type);

// Every active entry as the plain content it was added with (password and TOTP secret
// decrypted), ordered by title then username, so that two vaults' contents compare with ==.
std::vector<EntryInput> plain_entries(Vault& vault);

// An entry input with the six required texts and the defaults for the rest.
EntryInput entry_input(std::string title, std::string username = "", std::string password = "",
                       std::string url = "", std::string notes = "", std::string category = "General");

// A SharedVault opened on a fresh "vault.db" in a temporary data folder.
// The command bodies take the state; the test reaches the Vault inside through `vault` (with no
// command running, so without the lock).
class SharedVaultTest : public ::testing::Test {
protected:
    SharedVaultTest() = default;

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    std::shared_ptr<SharedVault> state = open_shared_vault(tmp);
    Vault& vault = VaultInspection::without_lock(*state);

private:
    static std::shared_ptr<SharedVault> open_shared_vault(const TempDir& dir);
};

}  // namespace tolvarium::testing
