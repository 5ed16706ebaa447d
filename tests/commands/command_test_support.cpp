#include "command_test_support.hpp"

#include <algorithm>
#include <array>
#include <tuple>
#include <stdexcept>

#include "platform/app_identity.hpp"
#include "vault/database_file.hpp"
#include "vault/field_cipher.hpp"

namespace tolvarium::testing {

TelemetryRecorder::TelemetryRecorder(SharedVault& state) : state_(state) {
    set_telemetry_sender(state_, [shared = shared_](TelemetryEvent event) {
        std::lock_guard lock(shared->mutex);
        shared->events.push_back(std::move(event));
    });
}

TelemetryRecorder::~TelemetryRecorder() { set_telemetry_sender(state_, {}); }

std::vector<TelemetryEvent> TelemetryRecorder::events() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->events;
}

std::vector<std::string> TelemetryRecorder::summary() const {
    std::vector<std::string> out;
    for (const auto& e : events()) out.push_back(e.name + " " + e.properties.dump());
    return out;
}

void TelemetryRecorder::clear() {
    std::lock_guard lock(shared_->mutex);
    shared_->events.clear();
}

namespace {

SecretKey key_from_hex(std::string_view hex) {
    std::array<std::uint8_t, SecretKey::kSize> bytes;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<std::uint8_t>(std::stoi(std::string(hex.substr(2 * i, 2)), nullptr, 16));
    }
    return SecretKey(bytes);
}

}  // namespace

SecretKey old_master_key() { return key_from_hex("0c3b9c5034d3e10179f70f7acb40fe9f7c8e379a1e73158dca8c1e4cf6246492"); }
SecretKey new_master_key() { return key_from_hex("2fa399962754883ff4c86675bb4616de1f88def7b57f4513101c71bd8efc6cc5"); }

void write_key_check(Vault& vault, const std::string& salt, const SecretKey& key) {
    ASSERT_TRUE(vault.set_setting("salt", salt));
    auto verifier = encrypt_field(kVerifierPlaintext, key);
    ASSERT_TRUE(verifier);
    ASSERT_TRUE(vault.set_setting("verifier", *verifier));
}

std::size_t count_log_events(Vault& vault, const std::string& event_type) {
    auto rows = vault.list_access_log(-1);
    if (!rows) return 0;
    std::size_t n = 0;
    for (const auto& row : *rows) n += row.event_type == event_type;
    return n;
}

std::vector<EntryInput> plain_entries(Vault& vault) {
    std::vector<EntryInput> out;
    auto entries = vault.list_active_entries();
    if (!entries) {
        ADD_FAILURE() << entries.error().text();
        return out;
    }
    for (const auto& e : *entries) {
        EntryInput plain;
        plain.title = e.title;
        plain.username = e.username;
        plain.password = vault.get_password(e.id).value_or("<unreadable>");
        plain.url = e.url;
        plain.notes = e.notes;
        plain.category = e.category;
        plain.entry_type = e.entry_type;
        plain.totp_secret = vault.get_totp_secret(e.id).value_or("<unreadable>");
        plain.custom_fields = e.custom_fields;
        plain.tags = e.tags;
        out.push_back(std::move(plain));
    }
    std::sort(out.begin(), out.end(), [](const EntryInput& a, const EntryInput& b) {
        return std::tie(a.title, a.username) < std::tie(b.title, b.username);
    });
    return out;
}

EntryInput entry_input(std::string title, std::string username, std::string password, std::string url,
                       std::string notes, std::string category) {
    EntryInput input;
    input.title = std::move(title);
    input.username = std::move(username);
    input.password = std::move(password);
    input.url = std::move(url);
    input.notes = std::move(notes);
    input.category = std::move(category);
    return input;
}

std::shared_ptr<SharedVault> SharedVaultTest::open_shared_vault(const TempDir& dir) {
    auto conn = open_database((dir.path() / kAppIdentifier / "vault.db").string());
    if (!conn) throw std::runtime_error("cannot open test vault: " + conn.error().message);
    return std::make_shared<SharedVault>(Vault(std::move(*conn)));
}

}  // namespace tolvarium::testing
