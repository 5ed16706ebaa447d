#include "helpers/vault_fixture.hpp"

#include <array>
#include <stdexcept>

#include "platform/app_identity.hpp"

namespace tolvarium::testing {

namespace {
Connection open_or_fail(const std::string& path) {
    auto conn = open_database(path);
    if (!conn) throw std::runtime_error("cannot open test vault: " + conn.error().message);
    return std::move(*conn);
}
}  // namespace

SecretKey test_key(std::uint8_t fill) {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    bytes.fill(fill);
    return SecretKey(bytes);
}

VaultTest::VaultTest() : vault(open_or_fail((tmp.path() / kAppIdentifier / "vault.db").string())) {}

std::string VaultTest::data_dir() const { return (tmp.path() / kAppIdentifier).string(); }

std::string VaultTest::db_path() const { return (tmp.path() / kAppIdentifier / "vault.db").string(); }

}  // namespace tolvarium::testing
