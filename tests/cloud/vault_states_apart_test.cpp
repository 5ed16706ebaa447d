// Two vault states in one process (two tests, or a test beside the program's own) keep their
// telemetry and their sync passes apart: what one installs or holds, the other never sees.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cloud/sync/pass_exclusion.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "helpers/fake_backend.hpp"
#include "helpers/temp_dir.hpp"
#include "helpers/vault_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/vault.hpp"

namespace tolvarium::testing {
namespace {

// A vault state on its own file, unlocked, holding one entry.
struct Device {
    Device(const TempDir& tmp, const std::string& name) : file(tmp.file(name + ".db")) {
        auto conn = open_database(file);
        EXPECT_TRUE(conn) << conn.error().text();
        state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
        auto vault = state->lock();
        vault->install_key(test_key(5));
        EntryInput input;
        input.title = name + " entry";
        input.password = "pw";
        EXPECT_TRUE(vault->add_entry(input));
    }

    // From now on, the names of the events this state sends are kept (events()).
    void record_events() {
        set_telemetry_sender(*state, [seen = seen](TelemetryEvent event) {
            std::lock_guard lock(seen->mutex);
            seen->names.push_back(event.name);
        });
    }
    std::vector<std::string> events() const {
        std::lock_guard lock(seen->mutex);
        return seen->names;
    }

    struct Seen {
        std::mutex mutex;
        std::vector<std::string> names;
    };
    std::string file;
    std::shared_ptr<SharedVault> state;
    std::shared_ptr<Seen> seen = std::make_shared<Seen>();
};

TEST(VaultStatesApartTest, EachVaultStateSendsItsEventsToItsOwnSenderOnly) {
    TempDir tmp;
    Device a(tmp, "a");
    Device b(tmp, "b");
    a.record_events();

    track_event(*a.state->lock(), "from_a", nlohmann::json::object());
    track_event(*b.state->lock(), "from_b", nlohmann::json::object());
    EXPECT_EQ(a.events(), std::vector<std::string>{"from_a"});
    EXPECT_EQ(b.events(), std::vector<std::string>{}) << "b has no sender of its own: its event is dropped";

    b.record_events();
    set_telemetry_sender(*a.state, {});
    track_event(*a.state->lock(), "from_a", nlohmann::json::object());
    track_event(*b.state->lock(), "from_b", nlohmann::json::object());
    EXPECT_EQ(a.events(), std::vector<std::string>{"from_a"}) << "a's sender was removed";
    EXPECT_EQ(b.events(), std::vector<std::string>{"from_b"});

    // A Vault that no vault state holds has no sender, and its event is dropped quietly.
    auto conn = open_database(tmp.file("alone.db"));
    ASSERT_TRUE(conn);
    Vault alone(std::move(*conn));
    track_event(alone, "from_nowhere", nlohmann::json::object());
    EXPECT_EQ(a.events().size() + b.events().size(), 2u);
}

TEST(VaultStatesApartTest, APassOfOneVaultNeverWaitsForAPassOfAnother) {
    TempDir tmp;
    Device a(tmp, "a");
    Device b(tmp, "b");
    ASSERT_NE(&pass_exclusion_of(*a.state), &pass_exclusion_of(*b.state));
    ASSERT_EQ(&pass_exclusion_of(*a.state), &pass_exclusion_of(*a.state));

    FakeBackend fake;
    const std::string user_id = fake.add_account("ana@example.com", "secret");
    auto grant = fake.password_grant("ana@example.com", "secret");
    ASSERT_TRUE(grant);
    const std::string token = nlohmann::json::parse(grant->body)["access_token"].get<std::string>();
    const auto pass_of = [&](Device& device, std::chrono::milliseconds limit) {
        auto conn = open_database(device.file);
        EXPECT_TRUE(conn);
        PassLimits limits;
        limits.deadline = std::chrono::steady_clock::now() + limit;
        limits.exclusion = &pass_exclusion_of(*device.state);
        return sync_with_cloud(std::move(*conn), fake, test_key(5), user_id, token, std::nullopt, std::move(limits));
    };

    // A pass of `a` runs (its exclusion is held): another pass of `a` gives up at its deadline
    // without a request, while a pass of `b` runs to its end.
    std::unique_lock a_pass_runs(pass_exclusion_of(*a.state).one_at_a_time);
    auto waited = pass_of(a, std::chrono::milliseconds(200));
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error().text(), kPassTimedOut);
    EXPECT_TRUE(fake.table_rows("vault_entries").empty());

    auto ran = pass_of(b, std::chrono::minutes(2));
    ASSERT_TRUE(ran) << ran.error().text();
    EXPECT_EQ(ran->uploaded, 1u);
    EXPECT_EQ(fake.table_rows("vault_entries").size(), 1u);
}

}  // namespace
}  // namespace tolvarium::testing
