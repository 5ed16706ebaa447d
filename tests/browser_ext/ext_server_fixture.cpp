#include "ext_server_fixture.hpp"

#include <mutex>
#include <stdexcept>

#include "commands/extension_commands.hpp"
#include "helpers/vault_fixture.hpp"
#include "lib/app_identity.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::testing {

ExtServerTest::ExtServerTest() {
    auto conn = open_database((tmp.path() / kAppIdentifier / "vault.db").string());
    if (!conn) throw std::runtime_error("cannot open test vault: " + conn.error().message);
    shared = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    server = std::make_unique<BrowserExtServer>(shared);
    auto bound = server->bind(0);
    if (!bound) throw std::runtime_error("cannot bind the extension service: " + bound.error());
    port = *bound;
    serving = std::thread([this] { server->serve(); });
}

ExtServerTest::~ExtServerTest() {
    server->stop();
    serving.join();
}

void ExtServerTest::unlock() {
    std::lock_guard guard(shared->mutex);
    shared->vault.install_key(test_key());
}

void ExtServerTest::lock() {
    std::lock_guard guard(shared->mutex);
    shared->vault.clear_key();
}

std::string ExtServerTest::token() { return get_extension_token(*shared); }

std::int64_t ExtServerTest::add(const EntryInput& input) {
    std::lock_guard guard(shared->mutex);
    auto id = shared->vault.add_entry(input);
    if (!id) throw std::runtime_error("add_entry: " + id.error().text());
    return *id;
}

std::int64_t ExtServerTest::add_login(const std::string& title, const std::string& url, const std::string& totp_secret) {
    EntryInput input;
    input.title = title;
    input.username = title + "-user";
    input.password = title + "-pass";
    input.url = url;
    input.category = "Work";
    input.totp_secret = totp_secret;
    return add(input);
}

void ExtServerTest::trash(std::int64_t id) {
    std::lock_guard guard(shared->mutex);
    if (!Vault::soft_delete_entry(shared->vault.conn, id)) throw std::runtime_error("soft_delete_entry failed");
}

Entry ExtServerTest::stored(std::int64_t id) {
    std::lock_guard guard(shared->mutex);
    auto all = Vault::select_all_entries(shared->vault.conn);
    if (all) {
        for (auto& entry : *all) {
            if (entry.id == id) return entry;
        }
    }
    throw std::runtime_error("no stored entry " + std::to_string(id));
}

std::vector<AccessLogEntry> ExtServerTest::access_log() {
    std::lock_guard guard(shared->mutex);
    auto log = shared->vault.list_access_log(-1);
    if (!log) throw std::runtime_error("list_access_log failed");
    return *log;
}

}  // namespace tolvarium::testing
