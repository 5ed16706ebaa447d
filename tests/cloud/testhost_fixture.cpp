#include "testhost_fixture.hpp"

#include <sqlite3.h>

#include <thread>

#include "cloud/auth/account_secret.hpp"

namespace tolvarium::testing {

using nlohmann::json;

json ok(json value) { return {{"ok", true}, {"value", std::move(value)}, {"status", 200}}; }
json failed(const std::string& text) { return {{"ok", false}, {"error", text}, {"status", 200}}; }

std::int64_t count_rows(const std::string& path, const std::string& sql) {
    std::int64_t count = -1;
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
        if (statement != nullptr && sqlite3_step(statement) == SQLITE_ROW) count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

json entry_named(const std::string& title) {
    return {{"entry", {{"title", title}, {"username", "u"}, {"password", "p4ss"}, {"url", ""}, {"notes", ""},
                       {"category", "General"}}}};
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds bound) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

void AccountThroughTestHost::SetUp() {
    start_services();
    if (HasFatalFailure()) return;
    host = std::make_unique<TestHostProcess>(tmp.path().string());
    ASSERT_TRUE(host->ready()) << host->ready_line();
}

void AccountThroughTestHost::start_services() {
    auto started = standins::StandIns::start();
    ASSERT_TRUE(started) << started.error();
    standins = std::move(*started);
    url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url());
    key = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key());
    media = std::make_unique<ScopedEnv>("TOLVARIUM_MEDIA_URL", standins->media_url());
    account_id = create_account("ana@example.com");
}

std::string AccountThroughTestHost::create_account(const std::string& email, const std::string& master) {
    return standins->create_user(email, derive_cloud_auth_secret(master, email), {{"enc_salt", kAccountSalt}});
}

std::string AccountThroughTestHost::file(const std::string& name) const {
    return (tmp.path() / "com.tolvarium.desktop" / name).string();
}

std::int64_t AccountThroughTestHost::settings_named(const std::string& path, const std::string& key_name) const {
    return count_rows(path, "SELECT count(*) FROM settings WHERE key = '" + key_name + "' AND value <> ''");
}

json AccountThroughTestHost::emitted_events() const {
    auto recorded = json::parse(host->client().Get("/__test/recorded", host->auth())->body);
    json events = json::array();
    for (const auto& call : recorded["calls"]) {
        if (call["call"] == "app.emit") events.push_back(call["event"]);
    }
    return events;
}

TestHostDevice::TestHostDevice(std::string device_name) : name(std::move(device_name)), host(data.path().string()) {}

json TestHostDevice::call(const std::string& command, json args) const { return host.call(command, std::move(args)); }

json TestHostDevice::value_of(const std::string& command, json args) const {
    const json answer = call(command, args);
    const bool succeeded = answer.value("ok", false);
    EXPECT_TRUE(succeeded) << name << " " << command << " " << args.dump() << ": " << answer.dump();
    return succeeded ? answer.value("value", json()) : json();
}

std::string TestHostDevice::account_file(const std::string& account_id) const {
    return (data.path() / "com.tolvarium.desktop" / ("vault-" + account_id + ".db")).string();
}

void TestHostDevice::sign_in(const std::string& email, const std::string& master) const {
    EXPECT_EQ(call("cloud_login", {{"email", email}, {"password", master}}), ok(nullptr)) << name;
}

namespace {

json entry_input(const std::string& title, const std::string& password) {
    return {{"title", title}, {"username", "u-" + title}, {"password", password},
            {"url", "https://" + title + ".example"}, {"notes", "n-" + title}, {"category", "General"}};
}

}  // namespace

std::int64_t TestHostDevice::add(const std::string& title, const std::string& password) const {
    const json id = value_of("add_entry", {{"entry", entry_input(title, password)}});
    return id.is_number() ? id.get<std::int64_t>() : 0;
}

std::int64_t TestHostDevice::id_of(const std::string& title) const {
    for (const char* list : {"get_entries", "get_trash"}) {
        for (const json& entry : value_of(list)) {
            if (entry.value("title", "") == title) return entry["id"].get<std::int64_t>();
        }
    }
    return 0;
}

void TestHostDevice::edit(const std::string& title, const std::string& password) const {
    const auto id = id_of(title);
    EXPECT_NE(id, 0) << name << " has no entry " << title;
    value_of("update_entry", {{"id", id}, {"entry", entry_input(title, password)}});
}

void TestHostDevice::trash(const std::string& title) const { value_of("delete_entry", {{"id", id_of(title)}}); }
void TestHostDevice::restore(const std::string& title) const { value_of("restore_entry", {{"id", id_of(title)}}); }
void TestHostDevice::purge(const std::string& title) const { value_of("purge_entry", {{"id", id_of(title)}}); }

json TestHostDevice::sync() const { return value_of("trigger_sync"); }

std::map<std::string, std::string> TestHostDevice::view() const {
    std::map<std::string, std::string> out;
    for (const char* list : {"get_entries", "get_trash"}) {
        const bool trashed = std::string_view(list) == "get_trash";
        for (const json& entry : value_of(list)) {
            const std::string title = entry.value("title", "");
            EXPECT_FALSE(title.empty()) << name << ": blank entry " << entry.dump();
            EXPECT_FALSE(out.contains(title)) << name << ": " << title << " twice";
            EXPECT_EQ(entry.value("username", ""), "u-" + title) << name;
            const json password = value_of("get_password", {{"id", entry["id"]}});
            out[title] = (password.is_string() ? password.get<std::string>() : "?") + (trashed ? " (trash)" : "");
        }
    }
    return out;
}

std::unique_ptr<TestHostDevice> DevicesOfOneAccount::start_device(const std::string& name, bool signed_in) {
    auto device = std::make_unique<TestHostDevice>(name);
    EXPECT_TRUE(device->ready()) << name << ": " << device->host.ready_line();
    if (device->ready() && signed_in) device->sign_in("ana@example.com");
    return device;
}

}  // namespace tolvarium::testing
