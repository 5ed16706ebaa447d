/*
 * Builds a real vault in a temporary folder and supplies the key and entries to use with it. The
 * constructor opens the database, wraps it in the shared vault and installs the key, so add() can
 * store entries straight away. Failures become exceptions, and work on the vault goes through
 * locked().
 */
#include "support/scratch_vault.hpp"

#include <array>
#include <stdexcept>

#include "platform/app_identity.hpp"
#include "vault/database_file.hpp"

namespace tolvarium::fuzz {

// Each byte is 0x5a XOR its index, giving 0x5a, 0x5b, 0x58 and so on: the same key in every run,
// so data sealed in one run opens in another.
SecretKey scratch_key() {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<std::uint8_t>(0x5a ^ i);
    return SecretKey(bytes);
}

std::vector<EntryInput> sample_entries() {
    auto login = [](std::string title, std::string username, std::string password, std::string url) {
        EntryInput input;
        input.title = std::move(title);
        input.username = std::move(username);
        input.password = std::move(password);
        input.url = std::move(url);
        input.category = "General";
        return input;
    };
    std::vector<EntryInput> entries;
    entries.push_back(login("Correo", "ana@example.test", "s3cret", "https://mail.example.test/login"));

    EntryInput tricky = login("Comma, \"quoted\" title", "user,name", "pa\"ss,word", "https://a.example.test/?q=1,2");
    tricky.notes = "first line\nsecond line\r\nthird, with \"quotes\"";
    tricky.category = "Trabajo";
    // Holds padded names and a blank one between two commas, so a reader has to cope with both.
    tricky.tags = "work, mail ,  ,urgent";
    tricky.totp_secret = "JBFHX9CSUMMI2IFV";
    tricky.custom_fields = R"([{"name":"PIN","value":"1234","hidden":true}])";
    entries.push_back(std::move(tricky));

    EntryInput note = login("Nota segura", "", "", "");
    note.entry_type = "note";
    note.notes = "línea uno\nlínea dos — ñandú 🔑";
    note.tags = "personal";
    entries.push_back(std::move(note));

    entries.push_back(login(" \t ", "\r", "", "relative/path"));
    entries.push_back(login("Ünïcödé ✓", "ユーザー", "пароль", "https://xn--bcher-kva.example"));
    return entries;
}

ScratchVault::ScratchVault() {
    // The folder member is declared before the shared vault, so it is destroyed after it.
    auto conn = open_database((dir.path() / kAppIdentifier / "vault.db").string());
    if (!conn) throw std::runtime_error("cannot open the scratch vault: " + conn.error().message);
    shared = std::make_shared<SharedVault>(Vault(std::move(*conn)));
    locked([](Vault& vault) { vault.install_key(scratch_key()); });
}

void ScratchVault::add(const std::vector<EntryInput>& inputs) {
    locked([&](Vault& vault) {
        for (const EntryInput& input : inputs) {
            // The first refusal throws and ends the loop; inputs after it are not tried.
            if (auto id = vault.add_entry(input); !id) {
                throw std::runtime_error("cannot add a sample entry: " + id.error().text());
            }
        }
    });
}

}  // namespace tolvarium::fuzz
