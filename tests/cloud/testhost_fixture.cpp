#include "testhost_fixture.hpp"

#include <sqlite3.h>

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

void AccountThroughTestHost::SetUp() {
    auto started = standins::StandIns::start();
    ASSERT_TRUE(started) << started.error();
    standins = std::move(*started);
    url = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_URL", standins->base_url());
    key = std::make_unique<ScopedEnv>("TOLVARIUM_SUPABASE_ANON_KEY", standins->anon_key());
    media = std::make_unique<ScopedEnv>("TOLVARIUM_MEDIA_URL", standins->media_url());
    account_id = create_account("ana@example.com");
    host = std::make_unique<TestHostProcess>(tmp.path().string());
    ASSERT_TRUE(host->ready()) << host->ready_line();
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

}  // namespace tolvarium::testing
