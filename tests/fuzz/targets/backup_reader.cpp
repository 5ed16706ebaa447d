// The backup import's readers over any text: the split into magic, version, salt and payload,
// the strict Base64 of the salt, the field cipher's opening of the payload, and the entries
// JSON. The backup key is fixed here (a 600000-round derivation per input would leave no time
// to fuzz), and so are the seeds' payloads, so that the path past the decryption is reached.
//
// Promises checked: an accepted salt is canonical Base64 (encoding its bytes gives the same text
// back), and entries read from JSON, written by the backup writer and read again are unchanged.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "commands/backup_commands.hpp"
#include "commands/backup_text.hpp"
#include "support/base64.hpp"
#include "support/invariant.hpp"
#include "support/scratch_vault.hpp"
#include "support/seeds.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::fuzz {
namespace {

void read_entries_json(std::string_view json) {
    auto entries = read_backup_entries_json(json);
    if (!entries) return;
    auto again = read_backup_entries_json(write_backup_entries_json(entries->entries, BackupMembers::ContentAndIdentity));
    expect_invariant(again.has_value() && again->entries == entries->entries && again->left_out == 0,
                     "backup entries read back unchanged once written");
}

void read_backup_text(std::string_view text, const SecretKey& key) {
    const auto parts = split_backup_text(text, "1");
    if (!parts) return;
    auto salt = base64_decode(parts->salt_base64);
    if (!salt) return;
    expect_invariant(base64_encode(*salt) == parts->salt_base64, "an accepted salt is canonical Base64");
    auto json = decrypt_field(parts->payload, key);
    if (!json) return;
    read_entries_json(*json);
}

}  // namespace

std::vector<std::string> make_seeds() {
    ScratchVault scratch;
    scratch.add(sample_entries());
    const std::string json = scratch.locked([](Vault& vault) { return build_backup_json(vault).value(); });
    std::array<std::uint8_t, kBackupSaltSize> salt{};
    for (std::size_t i = 0; i < salt.size(); ++i) salt[i] = static_cast<std::uint8_t>(i * 17);
    const std::string salt_text = base64_encode(salt);
    const SecretKey key = scratch_key();
    auto backup = [&](char version, std::string_view plaintext) {
        return join_backup_text(version, salt_text, encrypt_field(plaintext, key).value());
    };
    return {backup('1', json),
            backup('1', "[]"),
            backup('1', R"([{"title":5,"password":null},"not an object",{}])"),
            backup('1', "{\"title\":\"x\"}"),
            backup('2', json),
            json,
            R"([{"title":"t","custom_fields":"[{\"name\":\"a\"}]","extra":[1,{"b":2}]}])"};
}

}  // namespace tolvarium::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tolvarium;
    static const SecretKey key = fuzz::scratch_key();
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    fuzz::read_backup_text(text, key);
    fuzz::read_entries_json(text);
    return 0;
}
