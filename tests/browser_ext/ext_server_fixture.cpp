#include "ext_server_fixture.hpp"

#include <mutex>
#include <stdexcept>

#include "commands/extension_commands.hpp"
#include "helpers/vault_fixture.hpp"
#include "platform/app_identity.hpp"
#include "vault/database_file.hpp"
#include "vault/vault_statements.hpp"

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
    auto vault = shared->lock();
    vault->install_key(test_key());
}

void ExtServerTest::lock() {
    auto vault = shared->lock();
    vault->clear_key();
}

std::string ExtServerTest::token() { return commands::get_extension_token(*shared); }

std::int64_t ExtServerTest::add(const EntryInput& input) {
    auto vault = shared->lock();
    auto id = vault->add_entry(input);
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
    auto vault = shared->lock();
    if (!statements::soft_delete_entry(vault->connection(), id)) throw std::runtime_error("soft_delete_entry failed");
}

Entry ExtServerTest::stored(std::int64_t id) {
    auto vault = shared->lock();
    auto all = statements::select_all_entries(vault->connection());
    if (all) {
        for (auto& entry : *all) {
            if (entry.id == id) return entry;
        }
    }
    throw std::runtime_error("no stored entry " + std::to_string(id));
}

std::vector<AccessLogEntry> ExtServerTest::access_log() {
    auto vault = shared->lock();
    auto log = vault->list_access_log(-1);
    if (!log) throw std::runtime_error("list_access_log failed");
    return *log;
}

}  // namespace tolvarium::testing
