// The idle pass: one small request while nothing changed on either side; the changed entries'
// rows read by id when only this device changed something; the whole pass as soon as anything
// else did (another device, a sign-in, another key, an unreadable stamp), counted in the
// stand-ins' request log. A pass asked for by hand always runs whole, and what it saw and wrote
// spares the idle pass after it.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>

#include "cloud/auth/account_secret.hpp"
#include "cloud/account/account.hpp"
#include "cloud/client/token_response.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud_fixture.hpp"
#include "helpers/vault_fixture.hpp"
#include "support/rfc3339.hpp"
#include "vault/database_file.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/new_entry_inserter.hpp"
#include "vault/write_transaction.hpp"

namespace tolvarium::testing {
namespace {

constexpr const char* kEmail = "idle@example.com";

class RevisionGateTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_of(*state).sync_pass = [](const BackendApi& backend, SharedVault& s, const std::string& token, const std::string& user,
                         std::optional<RemoteListing> early) { do_sync(s, backend, token, user, std::move(early)); };
        create_account(kEmail);
        sign_in(kEmail);
        for (const char* title : {"Banco", "Correo", "Foro"}) add(title);
        settle();
    }

    void add(const std::string& title) {
        EntryInput input;
        input.title = title;
        input.password = "pw-" + title;
        ASSERT_TRUE(state->lock()->add_entry(input));
    }
    // `count` new local entries in one transaction, as an import adds them.
    void add_many(std::size_t count, const std::string& prefix) {
        std::vector<EntryInput> inputs(count);
        for (std::size_t i = 0; i < count; ++i) {
            inputs[i].title = prefix + std::to_string(i);
            inputs[i].username = "usuario" + std::to_string(i);
            inputs[i].password = "clave-" + std::to_string(i);
        }
        auto guard = state->lock();
        auto transaction = WriteTransaction::begin(guard->connection());
        ASSERT_TRUE(transaction);
        ASSERT_EQ(add_new_entries(*guard, inputs).value(), count);
        ASSERT_TRUE(transaction->commit());
    }
    // Requests for the account's rows as a whole (a listing page), not for rows named by id.
    std::size_t listings() const {
        const auto reads = standins->requests_to("GET", "/rest/v1/vault_entries");
        return std::ranges::count_if(reads, [](const auto& r) { return r.query.find("id=in.") == std::string::npos &&
                                                                       r.query.find("id=eq.") == std::string::npos; });
    }
    std::size_t sent_to_rows() const {
        std::size_t n = 0;
        for (const auto& r : standins->requests()) n += r.path.starts_with("/rest/v1/vault_entries");
        return n;
    }
    void expect_only_the_stamp_asked() const {
        const auto sent = standins->requests();
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].method + " " + sent[0].path, "GET /rest/v1/account_revisions");
    }
    // Cycles until one lists nothing (what every idle minute does from then on).
    void settle() {
        for (int i = 0; i < 4; ++i) {
            const std::size_t before = listings();
            background_sync_cycle(*state);
            if (listings() == before) return;
        }
        FAIL() << "the background cycles never stopped listing";
    }
    // A second device of the account: its own file, the account's key, a session of its own.
    std::shared_ptr<SharedVault> make_second_device() {
        auto conn = open_database((tmp.path() / "laptop.db").string());
        EXPECT_TRUE(conn);
        auto device = std::make_shared<SharedVault>(Vault(std::move(*conn)));
        device->lock()->install_key(*state->lock()->require_key());
        const BackendClient client = BackendClient::create();
        auto reply = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                                 nlohmann::json{{"email", kEmail}, {"password", derive_cloud_auth_secret(kMasterPassword, kEmail)}});
        EXPECT_TRUE(reply && reply->is_success());
        auto token = read_token_response(reply->body);
        EXPECT_TRUE(token);
        device->lock()->set_session(
            CloudSession{token->access_token, token->refresh_token, token->user.id, kEmail, kAccountSalt});
        return device;
    }
    // Another device's write to one of the account's rows.
    void touch_a_remote_row() {
        const auto session = *state->lock()->session();
        const BackendClient client = BackendClient::create();
        const auto rows = standins->table_rows("vault_entries");
        ASSERT_FALSE(rows.empty());
        auto reply = client.send(HttpMethod::Patch,
                                 client.rest_url("/vault_entries?id=eq." + rows[0]["id"].get<std::string>()),
                                 session.access_token, nlohmann::json{{"updated_at", now_rfc3339()}});
        ASSERT_TRUE(reply && reply->is_success());
    }
};

TEST_F(RevisionGateTest, AnIdleCycleSendsOneSmallRequestAndListsNothing) {
    for (int minute = 0; minute < 3; ++minute) {
        standins->clear_requests();
        background_sync_cycle(*state);
        const auto sent = standins->requests();
        ASSERT_EQ(sent.size(), 1u) << "minute " << minute;
        EXPECT_EQ(sent[0].method + " " + sent[0].path, "GET /rest/v1/account_revisions");
        EXPECT_EQ(get_sync_status(*state).state, SyncState::Ok);
    }
}

// A pass that ends at the gate read no entry: the count of entries that do not open, which the
// last pass that read them recorded, stays as it was, for the periodic pass and the unlock's alike.
TEST_F(RevisionGateTest, APassEndedAtTheGateKeepsTheCountOfEntriesThatDoNotOpen) {
    const std::string user_id = state->lock()->session()->user_id;
    const std::pair<const char*, std::function<void()>> passes[] = {
        {"the periodic pass", [&] { background_sync_cycle(*state); }},
        {"the pass behind an unlock",
         [&] {
             const std::string token = state->lock()->session()->access_token;
             do_sync(*state, HttpBackendApi::from_environment(), token, user_id);
         }},
    };
    for (const auto& [name, pass] : passes) {
        SCOPED_TRACE(name);
        {
            auto vault = state->lock();
            vault->set_sync_status(SyncStatus{SyncState::Ok, vault->sync_status().last_sync, std::nullopt, 0, 2});
        }
        standins->clear_requests();
        pass();
        expect_only_the_stamp_asked();
        EXPECT_EQ(get_sync_status(*state).unreadable_entries, 2u);
        EXPECT_EQ(get_sync_status(*state).state, SyncState::Ok);
    }
}

TEST_F(RevisionGateTest, ALocalChangeReadsItsRowsByIdAndAnyOtherRunsTheWholePass) {
    enum class Pass { Idle, ById, Whole };
    struct Case {
        const char* what;
        std::function<void()> change;
        Pass pass;
        std::function<void()> undo = {};
    };
    const SecretKey account_key = *state->lock()->require_key();
    auto first_id = [&] { return state->lock()->list_active_entries().value().front().id; };
    const Case cases[] = {
        {"nothing", [] {}, Pass::Idle},
        {"an entry only copied (its last use stamped)",
         [&] {
             const auto id = first_id();
             ASSERT_TRUE(state->lock()->mark_entry_used(id));
         },
         Pass::Idle},
        {"a local entry added", [&] { add("Nuevo"); }, Pass::ById},
        {"a local entry edited",
         [&] {
             EntryInput input;
             input.title = "Banco editado";
             const auto id = first_id();
             ASSERT_TRUE(state->lock()->update_entry(id, input));
         },
         Pass::ById},
        {"a local entry trashed",
         [&] {
             const auto id = first_id();
             ASSERT_TRUE(state->lock()->delete_entry(id));
         },
         Pass::ById},
        {"a trashed entry purged",
         [&] {
             const auto id = first_id();
             ASSERT_TRUE(state->lock()->delete_entry(id));
             settle();
             ASSERT_TRUE(state->lock()->purge_entry(id));
         },
         Pass::ById},
        {"another device's write", [&] { touch_a_remote_row(); }, Pass::Whole},
        {"another device's write and a local edit",
         [&] {
             touch_a_remote_row();
             add("Otro");
         },
         Pass::Whole},
        {"a sign-in", [&] { sign_in(kEmail); }, Pass::Whole},
        {"the stamp unreadable",
         [&] {
             standins::FaultSpec broken;
             broken.method = "GET";
             broken.path = "/rest/v1/account_revisions";
             broken.status = 503;
             broken.times = 1;
             standins->add_fault(broken);
         },
         Pass::Whole},
        {"another key", [&] { state->lock()->install_key(test_key(7)); }, Pass::Whole,
         [&] { state->lock()->install_key(account_key); }},
        {"a key change still being finished",
         [&] { ASSERT_TRUE(write_key_change_stage(state->lock()->connection(), KeyChangeStage::UploadPending)); },
         Pass::Whole, [&] { ASSERT_TRUE(write_key_change_stage(state->lock()->connection(), KeyChangeStage::None)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.change();
        standins->clear_requests();
        background_sync_cycle(*state);
        EXPECT_EQ(listings() > 0, c.pass == Pass::Whole);
        EXPECT_EQ(sent_to_rows() > 0, c.pass != Pass::Idle);
        if (c.undo) c.undo();
        if (c.pass == Pass::ById) {
            // What it sent is on the backend, and the pass after it has nothing to do.
            standins->clear_requests();
            background_sync_cycle(*state);
            expect_only_the_stamp_asked();
        }
        settle();
        // Both sides hold the same live entries once the cycles are idle.
        std::size_t live_rows = 0;
        for (const auto& row : standins->table_rows("vault_entries")) live_rows += !row["is_deleted"].get<bool>();
        EXPECT_EQ(live_rows, state->lock()->list_active_entries().value().size());
    }
}

// A device with 10 000 entries: "Sync now" sends them in a few dozen requests; the idle pass after
// it asks for the stamp alone; a local edit reaches the backend without a listing; another
// device's write is listed.
TEST_F(RevisionGateTest, ALargeVaultUploadsInBatchesAndStaysQuietAfterItsOwnWrites) {
    constexpr std::size_t kEntries = 10'000;
    add_many(kEntries, "Entrada ");
    standins->clear_requests();
    const auto uploaded = trigger_sync(*state);
    ASSERT_TRUE(uploaded) << uploaded.error();
    EXPECT_EQ(uploaded->uploaded, kEntries);
    EXPECT_EQ(uploaded->errors, 0u);
    EXPECT_LE(standins->requests().size(), 40u);
    EXPECT_EQ(standins->table_rows("vault_entries").size(), kEntries + 3);

    standins->clear_requests();
    background_sync_cycle(*state);
    expect_only_the_stamp_asked();

    const auto entries = state->lock()->list_active_entries().value();
    EntryInput edited;
    edited.title = "Entrada editada";
    edited.password = "otra-clave";
    ASSERT_TRUE(state->lock()->update_entry(entries[entries.size() / 2].id, edited));
    standins->clear_requests();
    background_sync_cycle(*state);
    EXPECT_EQ(listings(), 0u);
    // The stamp, the row by id, the account key's check every pass makes, the update.
    EXPECT_LE(standins->requests().size(), 4u) << [&] {
        std::string sent;
        for (const auto& r : standins->requests()) sent += r.method + " " + r.path + "?" + r.query.substr(0, 80) + "\n";
        return sent;
    }();
    EXPECT_EQ(standins->requests_to("PATCH", "/rest/v1/vault_entries").size(), 1u);

    standins->clear_requests();
    background_sync_cycle(*state);
    expect_only_the_stamp_asked();

    touch_a_remote_row();
    standins->clear_requests();
    background_sync_cycle(*state);
    EXPECT_GT(listings(), 0u);
}

// "Sync now" of 10 000 new entries, alone or with the periodic pass coming due while it uploads
// (that pass waits for it): the three background passes after them ask for the stamp alone.
TEST_F(RevisionGateTest, AfterALargeSyncNowTheNextThreePassesListNothing) {
    using namespace std::chrono_literals;
    constexpr std::size_t kEntries = 10'000;
    const bool periodic_pass_due[] = {false, true};
    for (const bool due : periodic_pass_due) {
        SCOPED_TRACE(due ? "a periodic pass comes due during the upload" : "alone");
        add_many(kEntries, due ? "Otra " : "Entrada ");
        standins->clear_requests();
        std::thread periodic;
        if (due) {
            periodic = std::thread([&] {
                for (int i = 0; i < 2000 && standins->requests_to("POST", "/rest/v1/vault_entries").empty(); ++i) {
                    std::this_thread::sleep_for(2ms);
                }
                background_sync_cycle(*state);
            });
        }
        const auto uploaded = trigger_sync(*state);
        if (periodic.joinable()) periodic.join();
        ASSERT_TRUE(uploaded) << uploaded.error();
        EXPECT_EQ(uploaded->uploaded, kEntries);
        for (int pass = 0; pass < 3; ++pass) {
            SCOPED_TRACE("background pass " + std::to_string(pass + 1));
            standins->clear_requests();
            background_sync_cycle(*state);
            expect_only_the_stamp_asked();
        }
    }
}

// "Sync now" lists everything, and a complete one records the stamps it read before listing,
// so the gated pass after it (periodic, or the one behind an unlock) lists nothing unless
// something changed since; a failed one records nothing.
TEST_F(RevisionGateTest, SyncNowSparesTheNextGatedPassOnlyWhenItCompleted) {
    using namespace std::chrono_literals;
    auto listing_fault = [&](std::optional<int> status, std::chrono::milliseconds delay) {
        standins->add_fault(
            {.method = "GET", .path = "/rest/v1/vault_entries", .status = status, .delay = delay, .times = 1});
    };
    struct Case {
        const char* what;
        std::function<void()> before;  // before "Sync now"
        bool completes;
        bool next_lists;
    };
    std::thread writer;
    const Case cases[] = {
        {"nothing changed", [] {}, true, false},
        {"another device wrote before", [&] { touch_a_remote_row(); }, true, false},
        {"another device wrote while it listed",
         [&] {
             // The listing is held back; the write goes in once it has been asked for.
             listing_fault(std::nullopt, 500ms);
             writer = std::thread([&, asked = listings()] {
                 for (int i = 0; i < 200 && listings() == asked; ++i) std::this_thread::sleep_for(5ms);
                 touch_a_remote_row();
             });
         },
         true, true},
        {"another device wrote and the listing failed",
         [&] {
             touch_a_remote_row();
             listing_fault(503, 0ms);
         },
         false, true},
    };
    const std::string user_id = state->lock()->session()->user_id;
    const std::pair<const char*, std::function<void()>> next_passes[] = {
        {"the periodic pass", [&] { background_sync_cycle(*state); }},
        {"the pass behind an unlock",
         [&] {
             const auto token = state->lock()->session()->access_token;
             do_sync(*state, HttpBackendApi::from_environment(), token, user_id);
         }},
    };
    for (const auto& [next_name, next_pass] : next_passes) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + ", then " + next_name);
            c.before();
            const std::size_t before = listings();
            const auto manual = trigger_sync(*state);
            if (writer.joinable()) writer.join();
            ASSERT_EQ(manual.has_value(), c.completes) << (manual ? "" : manual.error());
            EXPECT_GT(listings(), before) << "Sync now always lists";

            standins->clear_requests();
            next_pass();
            EXPECT_EQ(listings() > 0, c.next_lists);
            if (!c.next_lists) expect_only_the_stamp_asked();
            settle();
        }
    }
}

// What another device wrote arrives with the next cycle, and the cycles after it are idle again.
TEST_F(RevisionGateTest, ARemoteEntryArrivesWithTheNextCycle) {
    auto other = make_second_device();
    EntryInput input;
    input.title = "Desde el portátil";
    ASSERT_TRUE(other->lock()->add_entry(input));
    background_sync_cycle(*other);

    background_sync_cycle(*state);
    const auto titles = state->lock()->list_active_entries().value();
    EXPECT_TRUE(std::ranges::any_of(titles, [](const auto& e) { return e.title == "Desde el portátil"; }));
    settle();
}

}  // namespace
}  // namespace tolvarium::testing
