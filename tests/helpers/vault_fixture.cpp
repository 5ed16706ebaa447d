/*
 * Builds the vault fixture and small helpers for keys and password history. The fixture's member
 * order matters: the directory and XDG_DATA_HOME are in place before the vault opens, and the
 * vault is destroyed before they are undone.
 */
#include "helpers/vault_fixture.hpp"

#include <array>
#include <stdexcept>

#include "platform/app_identity.hpp"

namespace tolvarium::testing {

namespace {
Connection open_or_fail(const std::string& path) {
    auto conn = open_database(path);
    // Thrown because this runs in the fixture's initializer list; GoogleTest reports it as a
    // failure of the test.
    if (!conn) throw std::runtime_error("cannot open test vault: " + conn.error().message);
    return std::move(*conn);
}
}  // namespace

SecretKey test_key(std::uint8_t fill) {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    bytes.fill(fill);
    return SecretKey(bytes);
}

std::vector<std::string> history_passwords(Vault& vault, std::int64_t entry_id) {
    std::vector<std::string> out;
    const auto items = vault.list_password_history(entry_id).value();
    // Keeps the order in which the vault lists the items.
    for (const auto& item : items) out.push_back(vault.get_history_password(item.id, entry_id).value());
    return out;
}

VaultTest::VaultTest() : vault(open_or_fail((tmp.path() / kAppIdentifier / "vault.db").string())) {}

std::string VaultTest::data_dir() const { return (tmp.path() / kAppIdentifier).string(); }

std::string VaultTest::db_path() const { return (tmp.path() / kAppIdentifier / "vault.db").string(); }

}  // namespace tolvarium::testing
