// Two devices on one account; one request of a sync pass faulted at a time (dropped connection, a
// reply held back past the client's time-out, 5xx page, unreadable body, refused refresh). The
// faulted pass may fail but never leaves the status at "Syncing"; once the faults are cleared,
// passes on both devices converge with no entry lost, duplicated or blanked, one remote row per
// entry, and each device's file holding only its own session.

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <optional>
#include <thread>
#include <vector>

#include "cloud/auth/account_secret.hpp"
#include "cloud/client/backend_timeout.hpp"
#include "cloud/client/token_response.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

constexpr std::chrono::milliseconds kClientTimeout{1000};
constexpr int kHeldBackMs = 2500;
constexpr const char* kEmail = "faults@example.com";

// Which request of device A's pass is faulted.
enum class Target { Listing, Insert, Update, SoftDelete, Refresh };

struct FaultedRequest {
    const char* name;
    Target target;
};

struct FaultKind {
    const char* name;
    int status;  // 0: no status of its own (held back, then answered by the real handler)
    const char* body;
    const char* content_type;
    bool drop;
    int delay_ms;
};

const FaultedRequest kRequests[] = {
    {"listing", Target::Listing},         {"insert", Target::Insert},   {"update", Target::Update},
    {"soft_delete", Target::SoftDelete}, {"token_refresh", Target::Refresh},
};

const FaultKind kDropped{"dropped", 200, "", "application/json", true, 0};
const FaultKind kHeldBack{"delayed_past_timeout", 0, "", "application/json", false, kHeldBackMs};
const FaultKind kServerError{"server_error_page", 503, "<html><body>Service Unavailable</body></html>", "text/html",
                             false, 0};
const FaultKind kUnreadable{"unreadable_body", 200, "[{\"id\":", "application/json", false, 0};
const FaultKind kRefusedRefresh{"refused", 400, kInvalidGrant, "application/json", false, 0};

struct Case {
    FaultedRequest request;
    FaultKind fault;
};

std::vector<Case> all_cases() {
    std::vector<Case> cases;
    for (const auto& request : kRequests) {
        for (const FaultKind& fault : {kDropped, kHeldBack, kServerError, kUnreadable}) cases.push_back({request, fault});
        if (request.target == Target::Refresh) cases.push_back({request, kRefusedRefresh});
    }
    return cases;
}

SecretKey shared_key() {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    bytes.fill(7);
    return SecretKey(std::span<const std::uint8_t, SecretKey::kSize>(bytes));
}

// title -> "password", or "password (trash)"; a blank, undecryptable or repeated title fails.
using View = std::map<std::string, std::string>;

class TwoDevicesOfOneAccount : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        timeout = std::make_unique<ScopedEnv>(kBackendTimeoutVariable, std::to_string(kClientTimeout.count()));
        account_id = create_account(kEmail);
        secret = derive_cloud_auth_secret(kMasterPassword, kEmail);
        // Tokens expire within the refresh margin, so every pass starts with a refresh.
        standins->set_token_lifetime(std::chrono::seconds(20));
    }
    void TearDown() override { timeout.reset(); }
    std::unique_ptr<ScopedEnv> timeout;

    struct Device {
        std::string file;
        std::shared_ptr<SharedVault> state;
    };

    Device open_device(const std::string& name) {
        Device d{name + ".db", nullptr};
        auto conn = open_database((tmp.path() / d.file).string());
        EXPECT_TRUE(conn);
        d.state = std::make_shared<SharedVault>(Vault(std::move(*conn)));
        d.state->lock()->install_key(shared_key());
        sign_in_again(d);
        return d;
    }

    // A session of its own through the password grant, as a sign-in on that device would get.
    void sign_in_again(Device& d) {
        const BackendClient client = BackendClient::create();
        auto reply = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                                 nlohmann::json{{"email", kEmail}, {"password", secret}});
        ASSERT_TRUE(reply && reply->is_success());
        auto token = read_token_response(reply->body);
        ASSERT_TRUE(token) << token.error();
        auto g = d.state->lock();
        g->set_session(CloudSession{token->access_token, token->refresh_token, token->user.id, kEmail, kAccountSalt});
        ASSERT_TRUE(g->set_setting("cloud_refresh_token", token->refresh_token));
    }

    std::int64_t id_of(Device& d, const std::string& title) {
        auto g = d.state->lock();
        auto all = statements::select_all_entries(g->connection());
        for (const Entry& e : decrypt_entries(*all, *g->require_key())) {
            if (e.title == title) return e.id;
        }
        ADD_FAILURE() << "no entry " << title;
        return 0;
    }
    std::optional<std::string> cloud_id_or_none(Device& d, const std::string& title) {
        const auto id = id_of(d, title);
        auto g = d.state->lock();
        const auto rows = statements::select_all_entries(g->connection());
        for (const Entry& e : rows.value_or(std::vector<Entry>{})) {
            if (e.id == id) return e.cloud_id;
        }
        return std::nullopt;
    }
    std::string cloud_id_of(Device& d, const std::string& title) {
        const auto cloud_id = cloud_id_or_none(d, title);
        EXPECT_TRUE(cloud_id) << title << " has no cloud id";
        return cloud_id.value_or("");
    }
    void put(Device& d, const std::string& title, const std::string& password) {
        EntryInput input;
        input.title = title;
        input.password = password;
        const auto existing = view(d).contains(title) ? id_of(d, title) : 0;
        auto g = d.state->lock();
        if (existing != 0) ASSERT_TRUE(g->update_entry(existing, input));
        else ASSERT_TRUE(g->add_entry(input));
    }
    void trash(Device& d, const std::string& title) {
        const auto id = id_of(d, title);
        ASSERT_TRUE(statements::soft_delete_entry(d.state->lock()->connection(), id));
    }

    View view(Device& d) {
        auto g = d.state->lock();
        FieldCipher cipher(*g->require_key());
        View out;
        const auto rows = statements::select_all_entries(g->connection());
        EXPECT_TRUE(rows) << d.file;
        for (const Entry& e : rows.value_or(std::vector<Entry>{})) {
            auto title = cipher.decrypt(e.title);
            auto password = cipher.decrypt(e.password_enc);
            if (!title || !password || title->empty()) {
                ADD_FAILURE() << d.file << ": entry " << e.id << " is blank or does not decrypt";
                continue;
            }
            EXPECT_FALSE(out.contains(*title)) << d.file << ": duplicate " << *title;
            out[*title] = *password + (e.is_deleted ? " (trash)" : "");
        }
        return out;
    }

    // A clean pass. A faulted refresh may end the session (a refused one must); its user then
    // signs in again, as the sign-in screen would ask.
    SyncStats clean_pass(Device& d, bool may_have_lost_session = false) {
        auto stats = trigger_sync(*d.state);
        if (!stats && may_have_lost_session && !d.state->lock()->session()) {
            sign_in_again(d);
            stats = trigger_sync(*d.state);
        }
        EXPECT_TRUE(stats) << d.file << ": " << stats.error();
        return stats.value_or(SyncStats{});
    }

    standins::FaultSpec fault_for(const Case& c, Device& a) {
        standins::FaultSpec fault;
        auto on = [&](const char* method, const char* path, std::string query_contains) {
            fault.method = method;
            fault.path = path;
            fault.query_contains = std::move(query_contains);
        };
        switch (c.request.target) {
            case Target::Listing: on("GET", "/rest/v1/vault_entries", ""); break;
            case Target::Insert: on("POST", "/rest/v1/vault_entries", ""); break;
            case Target::Update: on("PATCH", "/rest/v1/vault_entries", cloud_id_of(a, "edited")); break;
            case Target::SoftDelete: on("PATCH", "/rest/v1/vault_entries", cloud_id_of(a, "trashed")); break;
            case Target::Refresh: on("POST", "/auth/v1/token", "grant_type=refresh_token"); break;
        }
        if (c.fault.status != 0) fault.status = c.fault.status;
        fault.body = c.fault.body;
        fault.content_type = c.fault.content_type;
        fault.drop_connection = c.fault.drop;
        fault.delay = std::chrono::milliseconds(c.fault.delay_ms);
        return fault;
    }

    // A held-back request is still carried out by the backend after the client gave up on it;
    // the clean passes start once it has been.
    void wait_for_held_back_requests() {
        for (int i = 0; i < 100; ++i) {
            bool pending = false;
            for (const auto& r : standins->requests()) pending = pending || r.status == 0;
            if (!pending) return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ADD_FAILURE() << "a held-back request never finished";
    }

    std::string account_id;
    std::string secret;
};

class SyncFaultsTest : public TwoDevicesOfOneAccount, public ::testing::WithParamInterface<Case> {};

TEST_P(SyncFaultsTest, AFaultedPassLeavesNothingLostDuplicatedOrBlankedAndTheNextPassesConverge) {
    const Case& c = GetParam();
    Device a = open_device("a");
    Device b = open_device("b");
    put(a, "kept", "k0");
    put(a, "edited", "e0");
    put(a, "trashed", "t0");
    clean_pass(a);
    clean_pass(b);
    ASSERT_EQ(view(b), (View{{"kept", "k0"}, {"edited", "e0"}, {"trashed", "t0"}}));

    // Each kind of request in A's next pass: a listing, an insert, an update, a soft delete, and
    // a download of B's edit.
    put(b, "kept", "k-b");
    put(b, "new-b", "nb");
    clean_pass(b);
    put(a, "new-a", "na");
    put(a, "edited", "e-a");
    trash(a, "trashed");

    standins->add_fault(fault_for(c, a));
    auto faulted = trigger_sync(*a.state);
    const SyncStatus status = get_sync_status(*a.state);
    EXPECT_NE(status.state, SyncState::Syncing);
    const bool refresh = c.request.target == Target::Refresh;
    if (!faulted && !refresh) {
        // The pass itself failed (only a faulted listing ends a pass).
        EXPECT_EQ(status.state, SyncState::Error);
        EXPECT_EQ(status.error, faulted.error());
    }
    if (!faulted && refresh && status.state == SyncState::Error) {
        EXPECT_EQ(status.error, "Sesión caducada — vuelve a iniciar sesión");
    }
    if (c.fault.delay_ms != 0) wait_for_held_back_requests();
    standins->clear_faults();

    for (int round = 0; round < 2; ++round) {
        clean_pass(a, refresh);
        clean_pass(b);
    }
    const View expected = {{"kept", "k-b"}, {"edited", "e-a"}, {"trashed", "t0 (trash)"}, {"new-a", "na"}, {"new-b", "nb"}};
    EXPECT_EQ(view(a), expected);
    EXPECT_EQ(view(b), expected);
    EXPECT_EQ(standins->table_rows("vault_entries").size(), expected.size()) << "one remote row per entry";
    for (Device* d : {&a, &b}) {
        const SyncStats quiet = clean_pass(*d);
        EXPECT_EQ(quiet.uploaded + quiet.downloaded + quiet.deleted + quiet.errors, 0u) << d->file;
    }

    // Each file holds the refresh token of its own device's session, never the other's.
    auto stored_and_held = [](Device& d) {
        auto g = d.state->lock();
        return std::pair{g->get_setting("cloud_refresh_token").value_or(""), g->session()->refresh_token};
    };
    const auto [stored_a, held_a] = stored_and_held(a);
    const auto [stored_b, held_b] = stored_and_held(b);
    EXPECT_EQ(stored_a, held_a);
    EXPECT_EQ(stored_b, held_b);
    EXPECT_NE(stored_a, stored_b);
}

INSTANTIATE_TEST_SUITE_P(EveryRequestOfAPass, SyncFaultsTest, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             return std::string(info.param.request.name) + "_" + info.param.fault.name;
                         });


// The id of a new row is kept on the entry before its insert is sent, and stays whatever the
// reply: a refusal may still have stored the row (a 408 or 409 after the backend wrote it), so
// the next pass asks for that row and makes exactly one either way.
TEST_F(TwoDevicesOfOneAccount, AnInsertKeepsItsChosenIdWhateverTheReplySoTheNextPassMakesOneRow) {
    struct Outcome {
        const char* name;
        int status;
        const char* body;
    };
    const Outcome outcomes[] = {
        {"refused", 400, R"({"code":"23502","message":"null value"})"},
        {"timed out at the gateway's door", 408, ""},
        {"in conflict", 409, R"({"code":"23505","message":"duplicate key"})"},
        {"accepted without a row", 201, "[]"},
        {"gateway gave up", 504, ""},
    };
    Device a = open_device("a");
    for (const Outcome& o : outcomes) {
        SCOPED_TRACE(o.name);
        put(a, o.name, "pw");
        standins::FaultSpec fault;
        fault.method = "POST";
        fault.path = "/rest/v1/vault_entries";
        fault.status = o.status;
        fault.body = o.body;
        fault.times = 1;
        standins->add_fault(fault);
        EXPECT_EQ(clean_pass(a).errors, 1u);
        EXPECT_TRUE(cloud_id_or_none(a, o.name).has_value());

        clean_pass(a);
        const auto cloud_id = cloud_id_of(a, o.name);
        std::size_t rows = 0;
        for (const auto& row : standins->table_rows("vault_entries")) rows += row["id"] == cloud_id ? 1 : 0;
        EXPECT_EQ(rows, 1u);
    }
    EXPECT_EQ(standins->table_rows("vault_entries").size(), std::size(outcomes));
}

// A gateway may answer a failure after the backend stored a whole batch of new rows. The rows
// then go again one at a time under the ids they were sent with, which the backend refuses as
// duplicates instead of storing second rows, and the next pass finds the stored ones.
TEST_F(TwoDevicesOfOneAccount, ABatchRefusedAfterItWasStoredLeavesOneRowPerEntry) {
    Device a = open_device("a");
    put(a, "first", "pw1");
    put(a, "second", "pw2");
    standins::FaultSpec fault;
    fault.method = "POST";
    fault.path = "/rest/v1/vault_entries";
    fault.status = 504;
    fault.lose_reply = true;  // the route runs; the gateway's 504 replaces its answer
    fault.times = 1;
    standins->add_fault(fault);
    clean_pass(a);
    clean_pass(a);

    EXPECT_EQ(standins->table_rows("vault_entries").size(), 2u);
    EXPECT_EQ(view(a), (View{{"first", "pw1"}, {"second", "pw2"}}));
    Device b = open_device("b");
    clean_pass(b);
    EXPECT_EQ(view(b), (View{{"first", "pw1"}, {"second", "pw2"}}));
}

}  // namespace
}  // namespace tolvarium::testing
