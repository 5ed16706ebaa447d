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

}  // namespace tolvarium::testing
