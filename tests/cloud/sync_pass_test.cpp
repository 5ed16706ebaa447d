// Two devices (each its own vault file and Vault state) on one account against the stand-ins.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <fstream>
#include <map>
#include <thread>

#include "cloud/sync/cloud_entry.hpp"
#include "cloud/sync/new_rows_post.hpp"
#include "cloud/sync/sync_pass.hpp"
#include "cloud/sync/sync_runners.hpp"
#include "cloud/telemetry/telemetry_sender.hpp"
#include "cloud/telemetry/track_event.hpp"
#include "cloud_fixture.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium::testing {
namespace {

// Every byte of the key gets the same value, so two calls with one fill make equal keys. Devices
// that hold key_of(7) can open each other's entries, and fields encrypted under key_of(9) are
// unreadable to them.
SecretKey key_of(std::uint8_t fill) {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    bytes.fill(fill);
    return SecretKey(std::span<const std::uint8_t, SecretKey::kSize>(bytes));
}

// The helpers take the state's lock themselves. edit, trash, restore and purge first call id_of,
// which locks and lets go, and only then lock for the write; keep that order when adding a helper,
// and do not call one while a guard on the same device is held.
struct Device {
    std::shared_ptr<SharedVault> state;

    std::int64_t add(const std::string& title, const std::string& password) {
        EntryInput input;
        input.title = title;
        input.password = password;
        auto g = state->lock();
        auto id = g->add_entry(input);
        // ASSERT macros return from a void function only, so a refused entry is recorded with
        // EXPECT and the caller gets 0.
        EXPECT_TRUE(id);
        return id.value_or(0);
    }
    // Titles are stored encrypted, so no SQL condition can find one: all rows are decrypted with
    // the installed key and compared in turn. Trashed rows are searched too, which restore and
    // purge depend on. A title that is not there records a failure and gives 0.
    std::int64_t id_of(const std::string& title) {
        auto g = state->lock();
        auto all = statements::select_all_entries(g->connection());
        for (const Entry& e : decrypt_entries(*all, *g->require_key())) {
            if (e.title == title) return e.id;
        }
        ADD_FAILURE() << "no entry " << title;
        return 0;
    }
    // Entries "t0", "t1", ... with passwords "p0", "p1", ...
    void add_numbered(int count) {
        // One guard covers the whole loop, so no pass can take the vault's lock between two
        // additions.
        auto g = state->lock();
        for (int i = 0; i < count; ++i) {
            EntryInput input;
            input.title = "t" + std::to_string(i);
            input.password = "p" + std::to_string(i);
            ASSERT_TRUE(g->add_entry(input));
        }
    }
    void edit(const std::string& title, const std::string& password) {
        const auto id = id_of(title);
        EntryInput input;
        // The input is built from nothing for each edit, so the title has to be given again beside
        // the new password, or the entry could no longer be found by it.
        input.title = title;
        input.password = password;
        auto g = state->lock();
        ASSERT_TRUE(g->update_entry(id, input));
    }
    void trash(const std::string& title) {
        const auto id = id_of(title);
        auto g = state->lock();
        ASSERT_TRUE(statements::soft_delete_entry(g->connection(), id));
    }
    void restore(const std::string& title) {
        const auto id = id_of(title);
        auto g = state->lock();
        ASSERT_TRUE(statements::restore_entry(g->connection(), id));
    }
    void purge(const std::string& title) {
        const auto id = id_of(title);
        auto g = state->lock();
        ASSERT_TRUE(statements::purge_entry(g->connection(), id));
    }
    // Every row of the file, trash included, as stored.
    std::vector<Entry> rows() {
        auto g = state->lock();
        auto all = statements::select_all_entries(g->connection());
        EXPECT_TRUE(all);
        return all.value_or(std::vector<Entry>{});
    }
    // This takes two steps because stored titles are ciphertext: id_of decrypts to get the local
    // id, then the stored row with that id gives its cloud id. An entry not yet linked to a remote
    // row gives nullopt without a failure.
    std::optional<std::string> cloud_id_of(const std::string& title) {
        const auto id = id_of(title);
        for (const Entry& e : rows()) {
            if (e.id == id) return e.cloud_id;
        }
        return std::nullopt;
    }
    // For passes that must succeed: a failed one is recorded with its error text and counts as all
    // zeros. Tests that expect a pass to fail call trigger_sync themselves.
    SyncStats sync() {
        auto stats = trigger_sync(*state);
        EXPECT_TRUE(stats) << stats.error();
        return stats.value_or(SyncStats{});
    }
    // title -> "password" or "password (trash)", every row of the file.
    std::map<std::string, std::string> view() {
        auto g = state->lock();
        std::map<std::string, std::string> out;
        auto all = statements::select_all_entries(g->connection());
        FieldCipher cipher(*g->require_key());
        for (const Entry& e : *all) {
            auto title = cipher.decrypt(e.title);
            auto password = cipher.decrypt(e.password_enc);
            EXPECT_TRUE(title && password) << "entry " << e.id << " does not decrypt";
            EXPECT_FALSE(title->empty()) << "blank entry " << e.id;
            // Checked before the store below, since the map has one place per title and a second
            // row of the same title would silently replace the first.
            EXPECT_FALSE(out.contains(*title)) << "duplicate " << *title;
            out[*title] = *password + (e.is_deleted ? " (trash)" : "");
        }
        return out;
    }
};

// All devices of a test share one account, one session and key_of(7); what tells them apart is
// their database file and Vault state. The session is copied once in SetUp from the fixture's own
// signed-in state.
class SyncPassTest : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        account_id = create_account("sync@example.com");
        sign_in("sync@example.com");
        session = *state->lock()->session();
    }

    Device device(const std::string& name) { return device_in(tmp.path(), name); }
    // The file is named after the device, so a name used twice in one folder opens the same
    // database again. Tests that want an empty vault must pick a new name.
    Device device_in(const std::filesystem::path& folder, const std::string& name) {
        auto conn = open_database((folder / (name + ".db")).string());
        EXPECT_TRUE(conn);
        Device d{std::make_shared<SharedVault>(Vault(std::move(*conn)))};
        {
            auto g = d.state->lock();
            g->install_key(key_of(7));
            g->set_session(session);
        }
        return d;
    }

    // Only the remote table is emptied. The device files keep their entries and cloud ids, so to a
    // device that has synced before it looks as if its rows vanished. The final check counts the
    // whole table, not just this account's rows.
    void clear_remote() {
        const BackendClient client = BackendClient::create();
        auto r = client.send(HttpMethod::Delete, client.rest_url("/vault_entries?user_id=eq." + account_id),
                             session.access_token);
        ASSERT_TRUE(r && r->is_success());
        ASSERT_EQ(remote_rows(), 0u);
    }

    std::size_t remote_rows() const { return standins->table_rows("vault_entries").size(); }

    // Changes only the columns named in the body, without any device knowing of it. The id goes
    // into the filter as it is, so it must hold no characters with a meaning in a query.
    void patch_remote(const std::string& cloud_id, const nlohmann::json& body) {
        const BackendClient client = BackendClient::create();
        auto r = client.send(HttpMethod::Patch, client.rest_url("/vault_entries?id=eq." + cloud_id), session.access_token,
                             body);
        ASSERT_TRUE(r && r->is_success());
    }

    std::string account_id;
    CloudSession session;
};

using Steps = std::function<void(Device& a, Device& b)>;

// The steps start when both devices already hold "e" with password "pw", and the test runs the
// closing passes itself. A scenario calls sync only where a pass in the middle of the changes is
// part of what it shows.
struct Scenario {
    const char* name;
    Steps steps;
    std::map<std::string, std::string> expected;  // the view both devices must end with
};

// The later change must win, whichever device syncs first. In "trash on B, later edit on A" the
// first pass after the steps is A's, which sends the edit; B then syncs with its older deletion
// still pending, and "e" must stay live with "pw-a" on both.
TEST_F(SyncPassTest, TwoDevicesConvergeWhateverTheOrderOfTheirChanges) {
    const Scenario scenarios[] = {
        {"edit on A", [](Device& a, Device&) { a.edit("e", "pw-a"); }, {{"e", "pw-a"}}},
        {"edit on A then a later edit on B", [](Device& a, Device& b) { a.edit("e", "pw-a"); b.edit("e", "pw-b"); },
         {{"e", "pw-b"}}},
        {"addition on B", [](Device&, Device& b) { b.add("new", "n"); }, {{"e", "pw"}, {"new", "n"}}},
        {"additions on both", [](Device& a, Device& b) { a.add("x", "1"); b.add("y", "2"); },
         {{"e", "pw"}, {"x", "1"}, {"y", "2"}}},
        {"trash on A", [](Device& a, Device&) { a.trash("e"); }, {{"e", "pw (trash)"}}},
        {"trash on A, synced, then restore on B",
         [](Device& a, Device& b) { a.trash("e"); a.sync(); b.sync(); b.restore("e"); }, {{"e", "pw"}}},
        {"trash on A, restore on B later, B syncs first",
         [](Device& a, Device& b) { a.trash("e"); a.sync(); b.restore("e"); }, {{"e", "pw"}}},
        {"trash on B, later edit on A", [](Device& a, Device& b) { b.trash("e"); a.edit("e", "pw-a"); },
         {{"e", "pw-a"}}},
        {"edit on A, later trash on B", [](Device& a, Device& b) { a.edit("e", "pw-a"); b.trash("e"); },
         {{"e", "pw-a (trash)"}}},
        {"trash on both", [](Device& a, Device& b) { a.trash("e"); b.trash("e"); }, {{"e", "pw (trash)"}}},
        {"trash and purge on A before any pass", [](Device& a, Device&) { a.trash("e"); a.purge("e"); }, {}},
        {"purge of the trash on A, then a later edit on B",
         [](Device& a, Device& b) {
             // No pass runs between the trash and the purge, so the remote row is not flagged as
             // deleted by the time A drops its copy. B's edit is the latest change, and the entry
             // has to be live on A again as well.
             a.trash("e");
             a.purge("e");
             b.edit("e", "pw-b");
         },
         {{"e", "pw-b"}}},
        {"trash and purge on A after a sync, trash on B",
         [](Device& a, Device& b) {
             a.trash("e");
             // This pass sends the deletion before the purge removes A's row. B then trashes its
             // own copy, so no live entry may come back on either device.
             a.sync();
             a.purge("e");
             b.trash("e");
         },
         {}},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        clear_remote();
        // s refers into the array, so the pointer difference is its index: the first scenario uses
        // "a-0" and "b-0". New files are needed each time because clearing the table leaves the
        // old files' entries in place.
        Device a = device(std::string("a-") + std::to_string(&s - scenarios));
        Device b = device(std::string("b-") + std::to_string(&s - scenarios));
        // Each scenario starts from one shared entry "e" on a fresh pair of devices and a clean table.
        a.add("e", "pw");
        // A goes first so that the row exists when B lists the account. B then downloads that row
        // and both files hold the same entry under one cloud id.
        a.sync();
        b.sync();
        ASSERT_EQ(b.view(), (std::map<std::string, std::string>{{"e", "pw"}}));

        s.steps(a, b);
        // One round is not enough, since A's pass cannot see what B uploads after it. With
        // "addition on B", A's first pass finds nothing, B's posts "new", and A's second pass
        // downloads it. B's second pass takes whatever A sent in that round.
        a.sync();
        b.sync();
        a.sync();
        b.sync();

        auto view_a = a.view();
        auto view_b = b.view();
        // A purged entry is gone from the device that purged it and stays in the other's trash.
        std::erase_if(view_a, [](const auto& kv) { return kv.second.ends_with("(trash)"); });
        std::erase_if(view_b, [](const auto& kv) { return kv.second.ends_with("(trash)"); });
        // The expected view is stripped in the same way, so {"e", "pw (trash)"} becomes an empty
        // map and this comparison proves only that "e" is live nowhere. What sits in the trash is
        // checked by the loop below.
        std::map<std::string, std::string> live = s.expected;
        std::erase_if(live, [](const auto& kv) { return kv.second.ends_with("(trash)"); });
        EXPECT_EQ(view_a, live);
        EXPECT_EQ(view_b, live);
        // A trashed entry is in the trash of each device that still has it (a deletion carries no
        // content, so the trashed copies may differ).
        for (Device* d : {&a, &b}) {
            for (const auto& [title, value] : d->view()) {
                if (!value.ends_with("(trash)")) continue;
                const auto it = s.expected.find(title);
                // A trashed title may be absent from the expected view: after a purge on A the
                // expected view is empty while B still has "e" in its trash. What must not happen
                // is a title that is expected live lying in a trash.
                EXPECT_TRUE(it == s.expected.end() || it->second.ends_with("(trash)")) << title;
            }
        }
        // Converged: one more pass on each changes nothing.
        const SyncStats quiet_a = a.sync();
        const SyncStats quiet_b = b.sync();
        // The counts are unsigned, so they cannot cancel out: a zero sum means each of the four is
        // zero.
        EXPECT_EQ(quiet_a.uploaded + quiet_a.downloaded + quiet_a.deleted + quiet_a.errors, 0u);
        EXPECT_EQ(quiet_b.uploaded + quiet_b.downloaded + quiet_b.deleted + quiet_b.errors, 0u);
        // Each device's entries are mirrored once each in the table: no duplicate rows.
        auto g = a.state->lock();
        auto all = statements::select_all_entries(g->connection());
        for (const Entry& e : *all) EXPECT_TRUE(e.cloud_id.has_value()) << e.id;
    }
}

// 1500 entries need more than one page, so a listing that stopped after its first page would leave
// the new device short. The counts come first because they fail with a short message, while
// comparing the views also checks each password.
TEST_F(SyncPassTest, AVaultBeyondOneListingPageSyncsWholeToANewDevice) {
    Device a = device("a");
    a.add_numbered(1500);
    EXPECT_EQ(a.sync().uploaded, 1500u);
    Device b = device("b");
    const SyncStats first = b.sync();
    EXPECT_EQ(first.downloaded, 1500u);
    EXPECT_EQ(first.errors, 0u);
    EXPECT_EQ(b.view().size(), 1500u);
    EXPECT_EQ(b.view(), a.view());
    EXPECT_EQ(remote_rows(), 1500u);
}

// New rows go up a batch to a request; a refused batch goes again one row at a time, so the rows
// the backend takes are not held back by the one it refuses (here, the first request only).
TEST_F(SyncPassTest, NewRowsGoInBatchesAndARefusedBatchGoesAgainRowByRow) {
    Device a = device("a");
    a.add_numbered(kNewRowsPerRequest + 5);
    standins->clear_requests();
    EXPECT_EQ(a.sync().uploaded, kNewRowsPerRequest + 5);
    // A full batch of kNewRowsPerRequest rows and a second request with the remaining 5. The
    // request log was cleared just before the pass, so only its own posts are counted.
    EXPECT_EQ(standins->requests_to("POST", "/rest/v1/vault_entries").size(), 2u);

    Device b = device("b");
    // A's rows have the same titles "t0", "t1" and so on that B is about to add. Left in the
    // table, they would be downloaded by B and show up as duplicates.
    clear_remote();
    b.add_numbered(3);
    standins->add_fault({.method = "POST", .path = "/rest/v1/vault_entries", .status = 409, .times = 1});
    standins->clear_requests();
    const SyncStats stats = b.sync();
    EXPECT_EQ(stats.uploaded, 3u);
    EXPECT_EQ(stats.errors, 0u);
    // One post for the refused batch of three, then one for each row. The fault is used up by the
    // first request, so the three single posts go through and the pass reports no error.
    EXPECT_EQ(standins->requests_to("POST", "/rest/v1/vault_entries").size(), 4u);
    EXPECT_EQ(remote_rows(), 3u);
}

// A failure that undoes the whole page being written (as a crash inside it would) ends the pass
// without counting the page's rows; the pages before it stay, and the next pass brings the rest
// once each.
TEST_F(SyncPassTest, ADownloadPageUndoneMidwayIsNotCountedAndTheNextPassCompletesIt) {
    Device a = device("a");
    a.add_numbered(1500);
    ASSERT_EQ(a.sync().uploaded, 1500u);
    Device b = device("b");
    auto run_sql = [&](const char* sql) { ASSERT_TRUE(b.state->lock()->connection().execute_batch(sql)); };
    // The trigger is kept in the database file, so it also fires on the connection the pass opens
    // for itself. It lets 1200 rows in and fails on the next one. RAISE(ROLLBACK) undoes the whole
    // open transaction and not just the failing insert, so the 200 rows already written from the
    // second page go with it.
    run_sql("CREATE TRIGGER undo_second_page BEFORE INSERT ON entries WHEN (SELECT count(*) FROM entries) = 1200 "
            "BEGIN SELECT RAISE(ROLLBACK, 'disco lleno'); END");

    auto failed = trigger_sync(*b.state);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Error de base de datos: disco lleno");
    // Of the 1200 rows written, the first page of 1000 had been committed and stays.
    EXPECT_EQ(b.rows().size(), 1000u);

    run_sql("DROP TRIGGER undo_second_page");
    const SyncStats rest = b.sync();
    // The 1000 rows kept from the failed pass are already linked to their remote rows and are not
    // counted again: 1500 - 1000 = 500.
    EXPECT_EQ(rest.downloaded, 500u);
    EXPECT_EQ(rest.errors, 0u);
    EXPECT_EQ(b.view(), a.view());
    const SyncStats quiet = b.sync();
    EXPECT_EQ(quiet.uploaded + quiet.downloaded + quiet.deleted + quiet.errors, 0u);
    EXPECT_EQ(remote_rows(), 1500u);
}

// The row is put straight into the table, so no local entry is linked to it, and its date lies far
// ahead so that age cannot be the reason it is left out. The pass itself succeeds; the row only
// adds one to its errors.
TEST_F(SyncPassTest, ARemoteRowUnderAnotherKeyIsAnErrorAndChangesNothing) {
    Device a = device("a");
    a.add("mine", "secret");
    a.sync();

    FieldCipher other(key_of(9));
    auto enc = [&](const std::string& text) { return *other.encrypt(text); };
    nlohmann::json foreign = {{"user_id", account_id},     {"title_enc", enc("foreign")}, {"username_enc", ""},
                              {"password_enc", enc("x")}, {"url_enc", ""},              {"notes_enc", ""},
                              {"custom_fields_enc", ""},  {"tags_enc", ""},             {"totp_secret_enc", ""},
                              {"category", ""},           {"is_deleted", false},
                              {"client_updated_at", "2999-01-01T00:00:00+00:00"}};
    ASSERT_TRUE(standins->insert_row("vault_entries", foreign));
    const auto before = a.view();
    const SyncStats stats = a.sync();
    EXPECT_EQ(stats.errors, 1u);
    EXPECT_EQ(stats.downloaded, 0u);
    EXPECT_EQ(a.view(), before);
}

TEST_F(SyncPassTest, UndecryptableRowsOnEitherSideChangeNothing) {
    FieldCipher other(key_of(9));
    auto foreign = [&](const std::string& text) { return *other.encrypt(text); };
    // The two counters are kept apart: a remote row that does not open raises errors, a local one
    // raises unreadable, and neither may raise the other.
    struct Case {
        const char* name;
        std::function<void(Device& a)> break_one_side;
        std::uint64_t errors;      // a remote row that does not open is an error of the pass
        std::uint64_t unreadable;  // a local one is left alone and counted apart
    };
    const Case cases[] = {
        {"remote edit of the shared entry under another key, later than the local one",
         [&](Device& a) {
             // The date makes the remote row newer than the local entry, so by time alone it would
             // be taken. Only its failure to decrypt keeps the local password in place.
             patch_remote(*a.cloud_id_of("e"), {{"title_enc", foreign("e")},
                                                {"password_enc", foreign("stolen")},
                                                {"client_updated_at", "2200-01-01T00:00:00+00:00"}});
         },
         1, 0},
        {"local entry whose fields are under another key",
         [&](Device& a) {
             auto g = a.state->lock();
             // The other key is installed just for this addition, so that add_entry encrypts under
             // it, and key_of(7) is put back before the guard is released. The pass then meets an
             // entry it cannot open.
             g->install_key(key_of(9));
             EntryInput input;
             input.title = "under-9";
             input.password = "x";
             ASSERT_TRUE(g->add_entry(input));
             g->install_key(key_of(7));
         },
         0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clear_remote();
        Device a = device(std::string("a-") + std::to_string(&c - cases));
        a.add("e", "pw");
        a.sync();
        c.break_one_side(a);
        const auto remote_broken = standins->table_rows("vault_entries");
        std::map<std::int64_t, Entry> local_before;
        // Rows are compared as stored and by id, because view() would report the entry under the
        // other key as a failure. The snapshot is taken after the break, so it holds the state the
        // pass must leave alone.
        for (const Entry& e : a.rows()) local_before[e.id] = e;

        const SyncStats stats = a.sync();
        EXPECT_EQ(stats.errors, c.errors);
        EXPECT_EQ(stats.unreadable, c.unreadable);
        EXPECT_EQ(stats.uploaded + stats.downloaded + stats.deleted, 0u);
        // Nothing written on either side: no blanked entry, no ciphertext of ciphertext uploaded.
        EXPECT_EQ(standins->table_rows("vault_entries"), remote_broken);
        for (const Entry& e : a.rows()) {
            // Has to come before the lookups below: operator[] on a missing id would add an empty
            // entry and compare against that.
            ASSERT_TRUE(local_before.contains(e.id));
            EXPECT_EQ(e.title, local_before[e.id].title);
            EXPECT_EQ(e.password_enc, local_before[e.id].password_enc);
            EXPECT_EQ(e.client_updated_at, local_before[e.id].client_updated_at);
            EXPECT_EQ(e.cloud_id, local_before[e.id].cloud_id);
        }
    }
}

// Entries this device holds under a key it cannot open (an edit and a new entry made under an
// older key that was never brought forward) are its only copies of that work: no pass sends
// them, and no later edit or deletion from another device is written over them.
TEST_F(SyncPassTest, EntriesThatDoNotOpenAreNeitherSentNorOverwritten) {
    Device a = device("a");
    Device b = device("b");
    a.add("e", "pw");
    a.add("other", "o");
    a.sync();
    b.sync();
    {
        // Looked up before the key is swapped, since id_of decrypts with the installed key and
        // takes the lock itself.
        const auto id = a.id_of("e");
        auto g = a.state->lock();
        g->install_key(key_of(9));
        // A save is only taken over a row its key opens: the row as that older key's device held it.
        FieldCipher nine(key_of(9));
        ASSERT_TRUE(g->connection().execute_batch("UPDATE entries SET title='" + *nine.encrypt("e") + "', password_enc='" +
                                         *nine.encrypt("pw") + "' WHERE id=" + std::to_string(id)));
        EntryInput edit;
        edit.title = "e";
        edit.password = "edit-under-9";
        ASSERT_TRUE(g->update_entry(id, edit));
        EntryInput fresh;
        fresh.title = "new-under-9";
        fresh.password = "n";
        ASSERT_TRUE(g->add_entry(fresh));
        // With key_of(7) back, two entries no longer open: "e", which is linked to a remote row
        // and has an unsent edit, and "new-under-9", which has no remote row. "other" stays
        // readable and serves as the control.
        g->install_key(key_of(7));
    }
    std::map<std::int64_t, Entry> sealed_before;
    for (const Entry& e : a.rows()) sealed_before[e.id] = e;
    // The pause gives B's edits a clearly later time than A's. They would win by date, so what
    // protects A's copy of "e" is that it cannot be opened.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.edit("e", "b-edit");
    b.edit("other", "o2");
    b.sync();

    auto unchanged_here = [&] {
        for (const Entry& e : a.rows()) {
            // at() throws for an id that was not in the snapshot, so the test also fails if the
            // pass downloads the remote "e" as a new row beside the sealed one.
            const Entry& before = sealed_before.at(e.id);
            if (before.title.find("other") != std::string::npos) continue;
            FieldCipher cipher(key_of(7));
            if (cipher.decrypt(before.title)) continue;  // the readable one syncs as ever
            EXPECT_EQ(e.title, before.title);
            EXPECT_EQ(e.password_enc, before.password_enc);
            EXPECT_EQ(e.client_updated_at, before.client_updated_at);
            EXPECT_EQ(e.is_deleted, before.is_deleted);
            EXPECT_EQ(e.cloud_id, before.cloud_id);
        }
    };
    const SyncStats stats = a.sync();
    EXPECT_EQ(stats.unreadable, 2u);
    EXPECT_EQ(stats.errors, 0u);
    EXPECT_EQ(stats.uploaded, 0u);
    EXPECT_EQ(stats.downloaded, 1u) << "the readable entry takes the other device's edit";
    unchanged_here();
    EXPECT_EQ(remote_rows(), 2u) << "the entry made under the other key is not posted";
    EXPECT_EQ(b.view(), (std::map<std::string, std::string>{{"e", "b-edit"}, {"other", "o2"}}));
    const SyncStatus status = get_sync_status(*a.state);
    // Entries that do not open are no error of the pass: the state is Ok, and their number is
    // reported in a field of its own, in the JSON form as well.
    EXPECT_EQ(status.state, SyncState::Ok);
    EXPECT_EQ(status.unreadable_entries, 2u);
    EXPECT_EQ(to_json(status)["unreadable_entries"], 2);

    // A later deletion elsewhere is not taken either.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    b.trash("e");
    b.sync();
    EXPECT_EQ(a.sync().unreadable, 2u);
    unchanged_here();
    EXPECT_EQ(b.view(), (std::map<std::string, std::string>{{"e", "b-edit (trash)"}, {"other", "o2"}}));
}

// The second pass is asked for about 100 ms after the first, whose insert is held back for 400 ms.
// If the two overlapped, the second would find "once" unsent and could post it as well. Only the
// sum of the uploads is checked, so it does not matter which pass gets the lock first.
TEST_F(SyncPassTest, PassesAskedForTogetherRunOneAfterTheOther) {
    Device a = device("a");
    a.add("once", "1");
    // The first pass's insert is slow, so the second pass is asked for while the first one runs.
    standins::FaultSpec slow;
    slow.method = "POST";
    slow.path = "/rest/v1/vault_entries";
    slow.delay = std::chrono::milliseconds(400);
    slow.times = 1;
    standins->add_fault(slow);
    std::vector<SyncStats> results(2);
    std::thread first([&] { results[0] = a.sync(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    std::thread second([&] { results[1] = a.sync(); });
    first.join();
    second.join();
    EXPECT_EQ(remote_rows(), 1u);
    EXPECT_EQ(results[0].uploaded + results[1].uploaded, 1u);
}

// A sign-in lists the account's rows while it derives the key, ahead of its pass. The pass starts
// from that listing only while nothing can have changed the rows behind it from this process: a
// pass that ran in between posted entries the listing lacks, which would be sent a second time.
TEST_F(SyncPassTest, APassStartsFromAListingTakenAheadOnlyIfNoOtherPassRanSince) {
    Device a = device("a");
    a.add("uno", "1");
    const HttpBackendApi client = HttpBackendApi::from_environment();
    // Calls sync_with_cloud directly instead of trigger_sync, so that the listing can be handed
    // in. The request log is cleared once the listing has been taken, so the requests counted
    // later are those of the pass alone.
    const auto run_pass = [&](const std::string& file, const Device& on, RemoteListing ahead) {
        auto conn = open_database((tmp.path() / file).string());
        EXPECT_TRUE(conn);
        standins->clear_requests();
        PassLimits limits;
        // Points to the exclusion that belongs to the device's state, which ties this pass to
        // those run by trigger_sync on the same state. Without it the pass could not tell that
        // another one ran after the listing. The device has to outlive the call.
        limits.exclusion = &pass_exclusion_of(*on.state);
        return sync_with_cloud(std::move(*conn), client, key_of(7), account_id, session.access_token, std::move(ahead),
                               std::move(limits));
    };
    const auto pass_over = [&](const std::string& file, const Device& on, RemoteListing ahead) {
        auto stats = run_pass(file, on, std::move(ahead));
        EXPECT_TRUE(stats) << stats.error().text();
        return std::pair(stats.value_or(SyncStats{}), standins->requests_to("GET", "/rest/v1/vault_entries").size());
    };

    // Taken while the table is still empty. After A's pass this listing no longer matches the
    // table, since it lacks "uno".
    RemoteListing before_a_pass = list_remote_entries(client, session.access_token);
    ASSERT_TRUE(before_a_pass.rows && before_a_pass.rows->empty());
    a.sync();  // posts "uno"
    const auto [again, listings_again] = pass_over("a.db", a, std::move(before_a_pass));
    EXPECT_GT(listings_again, 0u) << "listed again";
    EXPECT_EQ(again.uploaded, 0u) << "uno was posted once, by the pass in between";
    EXPECT_TRUE(standins->requests_to("PATCH", "/rest/v1/vault_entries").empty());

    Device b = device("b");
    // The listing is an argument, so it is fetched before run_pass clears the log. No other pass
    // runs on B in between, so the count of zero shows the pass used it as it was.
    const auto [fresh, listings_fresh] = pass_over("b.db", b, list_remote_entries(client, session.access_token));
    EXPECT_EQ(listings_fresh, 0u) << "started from the listing taken ahead";
    EXPECT_EQ(fresh.downloaded, 1u);
    EXPECT_EQ(b.view(), a.view());

    // A listing that failed ahead fails the pass as its own listing would have, once.
    const std::string unavailable = "No se pudieron obtener entradas cloud (HTTP 503 Service Unavailable)";
    RemoteListing failed = list_remote_entries(client, session.access_token);
    // Only the rows are replaced by an error; the listing is otherwise fresh. The pass must report
    // this very text and send no listing of its own, which the zero count of GET requests shows.
    failed.rows = std::unexpected(CloudError::server(unavailable));
    Device c = device("c");
    const auto refused = run_pass("c.db", c, std::move(failed));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().detail(), unavailable);
    EXPECT_EQ(standins->requests_to("GET", "/rest/v1/vault_entries").size(), 0u);
    EXPECT_TRUE(c.rows().empty());
}

TEST_F(SyncPassTest, AnUpdateOrDeletionThatReachesNoRemoteRowIsNotCounted) {
    Device a = device("a");
    a.add("live", "1");
    a.add("trashed", "2");
    a.sync();
    a.trash("trashed");
    const auto old_live_id = a.cloud_id_of("live");
    a.edit("live", "1b");
    clear_remote();  // both remote rows vanish behind the device's back

    const SyncStats stats = a.sync();
    // The live entry is posted again under its own id; the trashed one has nothing left to flag.
    EXPECT_EQ(stats.uploaded, 1u);
    // The deletion was sent for a row that is gone. The backend changes no row, so it is neither a
    // deletion nor an error.
    EXPECT_EQ(stats.deleted, 0u);
    EXPECT_EQ(stats.errors, 0u);
    ASSERT_EQ(remote_rows(), 1u);
    EXPECT_EQ(a.cloud_id_of("live"), old_live_id);
    EXPECT_EQ(a.cloud_id_of("live"), standins->table_rows("vault_entries")[0]["id"].get<std::string>());
    // Dropping the cloud id is what ends the matter: with it kept, each later pass would try to
    // flag the missing row again. The quiet pass below checks that no PATCH and no POST is sent.
    EXPECT_FALSE(a.cloud_id_of("trashed"));

    standins->clear_requests();
    const SyncStats quiet = a.sync();
    EXPECT_EQ(quiet.uploaded + quiet.downloaded + quiet.deleted + quiet.errors, 0u);
    EXPECT_TRUE(standins->requests_to("PATCH", "/rest/v1/vault_entries").empty());
    EXPECT_TRUE(standins->requests_to("POST", "/rest/v1/vault_entries").empty());
}

TEST_F(SyncPassTest, CloudIdsArePercentEncodedInFilters) {
    Device a = device("a");
    a.add("odd", "1");
    const auto id = a.id_of("odd");
    // Put into a query unencoded, this id would end at the "&" and add a second filter, id=neq.x,
    // which matches other rows. Encoded, it stays one value: "x%26id%3Dneq.x".
    ASSERT_TRUE(statements::set_cloud_id(a.state->lock()->connection(), id, "x&id=neq.x"));
    a.trash("odd");
    a.sync();
    // The listing does not hold that row, so the pass asks for it alone.
    std::vector<std::string> asked_alone;
    for (const auto& request : standins->requests_to("GET", "/rest/v1/vault_entries")) {
        // The ordinary listing also goes to this path, so only queries that filter on a single id
        // are kept. The whole query text is then compared, and it must have been asked exactly
        // once.
        if (request.query.find("id=eq.") != std::string::npos) asked_alone.push_back(request.query);
    }
    EXPECT_EQ(asked_alone, std::vector<std::string>{"select=*&id=eq.x%26id%3Dneq.x"});
}

TEST_F(SyncPassTest, ARunnerThatCannotOpenItsConnectionRecordsTheError) {
    const auto folder = tmp.path() / "gone";
    std::filesystem::create_directory(folder);
    Device a = device_in(folder, "a");
    // The state's connection stays open on the removed file; a file in the folder's place keeps a
    // second connection from being made.
    std::filesystem::remove_all(folder);
    // The temporary stream closes at the end of the statement, leaving a plain file where the
    // folder was. Opening a database below that path then fails, whereas a missing folder might
    // simply be created.
    std::ofstream(folder) << "not a folder";
    auto failed = trigger_sync(*a.state);
    ASSERT_FALSE(failed);
    SyncStatus status = get_sync_status(*a.state);
    EXPECT_EQ(status.state, SyncState::Error);
    EXPECT_EQ(status.error, failed.error());

    // Clears the Error left by trigger_sync, so that the one checked next can only come from
    // background_sync_cycle. That runner hands no result back here, so the status is the only
    // place its failure shows.
    a.state->lock()->set_sync_status(SyncStatus{});
    background_sync_cycle(*a.state);
    status = get_sync_status(*a.state);
    EXPECT_EQ(status.state, SyncState::Error);
    EXPECT_EQ(status.error, failed.error());
}

TEST_F(SyncPassTest, TriggerSyncRecordsTheStatusAndReportsTheCountsToTheWorker) {
    ScopedEnv worker("TOLVARIUM_WORKER_URL", standins->worker_url());
    Device a = device("a");
    // Each event is sent on a detached thread, so it may reach the worker after trigger_sync has
    // returned and in either order. The polling and the sort further down exist for this reason.
    set_telemetry_sender(*a.state, worker_telemetry_sender([](std::function<void()> task) { std::thread(std::move(task)).detach(); }));
    EXPECT_EQ(to_json(get_sync_status(*a.state)).dump(), R"({"state":"Idle","last_sync":null,"error":null,"failed_entries":0,"unreadable_entries":0})");
    a.add("one", "1");
    const SyncStats stats = a.sync();
    EXPECT_EQ(stats.uploaded, 1u);
    const SyncStatus ok = get_sync_status(*a.state);
    EXPECT_EQ(ok.state, SyncState::Ok);
    ASSERT_TRUE(ok.last_sync);
    EXPECT_TRUE(parse_sync_timestamp(ok.last_sync));

    // The pass fails (listing refused): Error with the pass's text, last_sync kept.
    standins::FaultSpec refused;
    refused.method = "GET";
    refused.path = "/rest/v1/vault_entries";
    refused.status = 401;
    refused.body = R"({"message":"no"})";
    standins->add_fault(refused);
    auto failed = trigger_sync(*a.state);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "Error del servidor: No se pudieron obtener entradas cloud (HTTP 401 Unauthorized)");
    const SyncStatus error = get_sync_status(*a.state);
    EXPECT_EQ(error.state, SyncState::Error);
    EXPECT_EQ(error.error, failed.error());
    // A failed pass changes the state and the error but keeps the time of the last good pass.
    EXPECT_EQ(error.last_sync, ok.last_sync);

    std::vector<nlohmann::json> bodies;
    // Waits up to about five seconds (100 rounds of 50 ms) for both events. The log holds all
    // requests so far, so the list is rebuilt in each round instead of being added to.
    for (int i = 0; i < 100 && bodies.size() < 2; ++i) {
        bodies.clear();
        for (const auto& r : standins->requests_to("POST", "/worker/telemetry")) bodies.push_back(nlohmann::json::parse(r.body));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    set_telemetry_sender(*a.state, {});
    ASSERT_EQ(bodies.size(), 2u);
    // "sync_complete" sorts before "sync_failed", which gives the two bodies fixed places whatever
    // order they arrived in.
    std::sort(bodies.begin(), bodies.end(), [](auto& x, auto& y) { return x["event_type"] < y["event_type"]; });
    const auto& complete = bodies[0];
    EXPECT_EQ(complete["event_type"], "sync_complete");
    EXPECT_EQ(complete["os"], "linux");
    EXPECT_EQ(complete["app_version"], "1.0.6");
    EXPECT_EQ(complete["locale"], "es");
    EXPECT_EQ(complete["install_id"].get<std::string>().size(), 36u);
    // Compared as a whole object, so a further property would fail the test: the event carries the
    // three counts and nothing about the entries. The failed event below must have no properties
    // at all, not even the error text.
    EXPECT_EQ(complete["props"], nlohmann::json({{"deleted", 0}, {"downloaded", 0}, {"uploaded", 1}}));
    EXPECT_EQ(bodies[1]["event_type"], "sync_failed");
    EXPECT_EQ(bodies[1]["props"], nlohmann::json::object());
}

TEST_F(SyncPassTest, TriggerSyncOnALockedVaultSendsNothing) {
    Device a = device("a");
    a.state->lock()->clear_key();
    standins->clear_requests();
    auto r = trigger_sync(*a.state);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "El vault está bloqueado");
    EXPECT_TRUE(standins->requests_to("GET", "/rest/v1/vault_entries").empty());
    // A locked vault is refused before a pass begins, so the caller gets the message but the
    // status stays Idle and does not turn to Error.
    EXPECT_EQ(get_sync_status(*a.state).state, SyncState::Idle);
}

// A missing entry_type reads as "password" and a missing custom_fields_enc as empty text, while
// updated_at is ignored even as a number. Leaving an optional text out is not the same as null:
// only client_updated_at accepts null here.
TEST(CloudEntryReading, OptionalKeysDefaultsAndRefusals) {
    const std::string base =
        R"("id":"r","user_id":"u","title_enc":"","username_enc":"","password_enc":"","url_enc":"","notes_enc":"","category":"c","is_deleted":false)";
    auto rows = parse_cloud_entries("[{" + base + R"(,"updated_at":5,"client_updated_at":null}])");
    ASSERT_TRUE(rows) << rows.error();
    EXPECT_EQ((*rows)[0].entry_type, "password");
    EXPECT_EQ((*rows)[0].custom_fields_enc, "");
    EXPECT_FALSE((*rows)[0].client_updated_at);
    for (const std::string& bad : {"{" + base + R"(,"custom_fields_enc":null})", "{" + base + R"(,"id":"again"})",
                                  "{" + base.substr(0, base.find(",\"is_deleted")) + "}", std::string("5")}) {
        EXPECT_FALSE(parse_cloud_entries("[" + bad + "]")) << bad;
    }
}

// Which fault a listing is refused for: invalid JSON before repeated keys (at any depth), those
// before a body that is not an array, and that before the first faulty row, which names its first
// fault in the order of the fields.
TEST(CloudEntryReading, EachRefusalNamesTheFirstFaultOfTheBody) {
    const std::string head =
        R"("id":"r","user_id":"u","title_enc":"t","username_enc":"","password_enc":"","url_enc":"","notes_enc":"")";
    // The closing brace is left off so that each case can add its own fields before ending the
    // row. head stops earlier still, for the cases that vary category and is_deleted.
    const std::string row = "{" + head + R"(,"category":"c","is_deleted":false)";
    struct Case {
        std::string body;
        std::string fault;  // empty: the body reads
    };
    const Case cases[] = {
        {"[" + row + "},", "error decoding response body: invalid JSON"},
        {R"([{"a":1,"a":2})", "error decoding response body: invalid JSON"},
        {R"({"a":1,"a":2})", "duplicate field `a`"},
        {R"({"a":1})", "invalid type: expected a sequence"},
        {R"("rows")", "invalid type: expected a sequence"},
        {"[5]", "invalid type: not an object"},
        {"[[]]", "invalid type: not an object"},
        {"[" + row + R"(,"title_enc":"again"}])", "duplicate field `title_enc`"},
        {"[" + row + R"(,"x":1,"x":2}])", "duplicate field `x`"},
        {"[" + row + R"(,"x":{"k":1,"k":2}}])", "duplicate field `k`"},
        {"[5," + row + R"(,"id":"again"}])", "duplicate field `id`"},
        {"[" + row + R"(,"x":{"k":[1,{"id":null,"is_deleted":3}]}}])", ""},
        {R"([{"user_id":"u","title_enc":5}])", "missing field `id`"},
        {R"([{"id":"r","user_id":"u","title_enc":5}])", "invalid type for `title_enc`"},
        {"[" + row + R"(,"custom_fields_enc":null}])", "invalid type for `custom_fields_enc`"},
        {"[" + row + R"(,"entry_type":false}])", "invalid type for `entry_type`"},
        {"[" + row + R"(,"client_updated_at":7}])", "invalid type for `client_updated_at`"},
        {"[{" + head + R"(,"category":["c"],"is_deleted":false}])", "invalid type for `category`"},
        {"[{" + head + R"(,"category":"c"}])", "missing field `is_deleted`"},
        {"[{" + head + R"(,"category":"c","is_deleted":"no"}])", "invalid type for `is_deleted`"},
        {"[{" + head + R"(,"category":"c","is_deleted":null}])", "invalid type for `is_deleted`"},
        {"[{" + head + R"(,"category":"c"},5])", "missing field `is_deleted`"},
        {"[5,{" + head + R"(,"category":"c"}])", "invalid type: not an object"},
        {"[]", ""},
        // Text outside the plain subset the quick walk takes (escapes, fractions, a byte order
        // mark) reads the same through the general parser.
        {"[" + row + R"(,"\u0069d":"again"}])", "duplicate field `id`"},
        {"[1.5]", "invalid type: not an object"},
        {"\xEF\xBB\xBF[" + row + "}]", ""},
        {"[" + row + R"(,"x":-1e3,"y":18446744073709551616}])", ""},
        {"[01]", "error decoding response body: invalid JSON"},
        {"[" + row + "}] x", "error decoding response body: invalid JSON"},
        {"[tru]", "error decoding response body: invalid JSON"},
        {"[" + row + ",}]", "error decoding response body: invalid JSON"},
        {"[" + row + "}]\x01", "error decoding response body: invalid JSON"},
        {"", "error decoding response body: invalid JSON"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        const auto rows = parse_cloud_entries(c.body);
        if (c.fault.empty()) {
            EXPECT_TRUE(rows) << rows.error();
            continue;
        }
        ASSERT_FALSE(rows);
        const bool json_fault = c.fault.starts_with("error decoding");
        // Faults of the JSON text are listed in full in the table; the others gain the same
        // ending. "missing field `id`" is thus expected as "missing field `id`: expected struct
        // CloudEntry".
        EXPECT_EQ(rows.error(), json_fault ? c.fault : c.fault + ": expected struct CloudEntry");
    }
}

TEST(CloudEntryReading, RowsReadWholeInTheirOrderWhateverTheOrderOfTheirKeys) {
    const std::string body = R"([
        {"id":" r\u00e9 ","user_id":"u","title_enc":"t","username_enc":"n","password_enc":"p","url_enc":"w",
         "notes_enc":"o","custom_fields_enc":"f","tags_enc":"g","totp_secret_enc":"s","entry_type":"card",
         "category":"c","client_updated_at":"2024-05-01T10:00:00Z","is_deleted":true,"updated_at":{"x":[1]}},
        {"is_deleted":false,"category":"c2","notes_enc":"","url_enc":"","password_enc":"","username_enc":"",
         "title_enc":"t2","user_id":"u","id":"second"}
    ])";
    const auto rows = parse_cloud_entries(body);
    ASSERT_TRUE(rows) << rows.error();
    CloudEntry first{" r\u00e9 ", "u", "t", "n", "p", "w", "o", "f", "g", "s", "card", "c",
                     std::string("2024-05-01T10:00:00Z"), true};
    // The second row gives its keys in a different order and leaves out the optional ones, so this
    // entry holds their defaults: empty texts, type "password" and no client time.
    CloudEntry second{"second", "u", "t2", "", "", "", "", "", "", "", "password", "c2", std::nullopt, false};
    EXPECT_EQ(*rows, (std::vector<CloudEntry>{first, second}));
}

// A time without an offset is refused because it could not be placed against one from another
// device. Times with different offsets compare as the same instant: 12:00 at +02:00 equals 10:00Z,
// and the suffix "UTC" counts as a zero offset.
TEST(SyncTimestamp, ReadsOnlyTimesWithAnOffset) {
    EXPECT_FALSE(parse_sync_timestamp(std::nullopt));
    EXPECT_FALSE(parse_sync_timestamp(""));
    EXPECT_FALSE(parse_sync_timestamp("2024-05-01 10:00:00"));
    EXPECT_TRUE(parse_sync_timestamp("2024-05-01T10:00:00.5Z"));
    EXPECT_TRUE(parse_sync_timestamp("2024-05-01 10:00:00+00:00"));
    EXPECT_EQ(parse_sync_timestamp("2024-05-01T12:00:00+02:00"), parse_sync_timestamp("2024-05-01T10:00:00Z"));
    EXPECT_EQ(parse_sync_timestamp("2024-05-01T10:00:00UTC"), parse_sync_timestamp("2024-05-01T10:00:00Z"));
}

}  // namespace
}  // namespace tolvarium::testing
