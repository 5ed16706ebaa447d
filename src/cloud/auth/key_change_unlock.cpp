#include "cloud/auth/key_change_unlock.hpp"

#include <chrono>
#include <mutex>
#include <optional>

#include "cloud/auth/account_password.hpp"
#include "cloud/auth/account_secret.hpp"
#include "cloud/sync/account_key_check.hpp"
#include "cloud/sync/pass_key_gate.hpp"
#include "support/logging.hpp"
#include "vault/key_check.hpp"
#include "vault/key_adoption.hpp"
#include "vault/key_change_journal.hpp"
#include "vault/vault.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

std::size_t entries_not_opening(Vault& vault, const SecretKey& key) {
    auto entries = statements::select_all_entries(vault.connection());
    if (!entries) return 0;
    FieldCipher cipher(key);
    std::size_t sealed = 0;
    for (const Entry& e : *entries) sealed += local_entry_opens(e, cipher) ? 0 : 1;
    return sealed;
}

bool account_takes(const BackendClient& client, const std::string& email, const std::string& master_password) {
    auto reply = client.send(HttpMethod::Post, client.auth_url("/token?grant_type=password"), std::nullopt,
                             nlohmann::json{{"email", email}, {"password", derive_cloud_auth_secret(master_password, email)}});
    return reply && reply->is_success();
}

std::string file_of(Vault& vault) {
    const char* name = sqlite3_db_filename(vault.connection().handle(), "main");
    return name ? std::string(name) : std::string();
}

// One slot for the process: one vault file is open at a time. The key is a right answer the user
// has just given, kept only for the unlock that should follow at once: it goes after a few minutes.
constexpr auto kHoldAtMost = std::chrono::minutes(5);

struct HeldKey {
    std::mutex mutex;
    std::string file;
    std::optional<SecretKey> key;
    std::chrono::steady_clock::time_point since;
};

HeldKey& held_previous_key() {
    static HeldKey held;
    return held;
}

std::optional<SecretKey> take_previous_key(const std::string& file) {
    HeldKey& held = held_previous_key();
    std::lock_guard lock(held.mutex);
    std::optional<SecretKey> out;
    if (held.key && held.file == file && std::chrono::steady_clock::now() - held.since < kHoldAtMost) {
        out = std::move(held.key);
    }
    held.key.reset();
    held.file.clear();
    return out;
}

}  // namespace

void forget_held_previous_key() { (void)take_previous_key(std::string()); }

bool key_replaced_elsewhere(SharedVault& state, const BackendClient& client, const std::string& access_token,
                            const std::string& user_id, const SecretKey& key) {
    auto account_check = fetch_account_key_check(client, access_token, user_id);
    if (!account_check || !*account_check || key_matches_check(key, **account_check)) return false;
    const std::string file = file_of(*state.lock());
    HeldKey& held = held_previous_key();
    std::lock_guard lock(held.mutex);
    held.file = file;
    held.key = key;
    held.since = std::chrono::steady_clock::now();
    return true;
}

bool own_change_unfinished(Vault& vault) {
    return read_key_change_stage(vault.connection()) == KeyChangeStage::AccountPending;
}

CloudResult<void> finish_own_change(SharedVault& state, const BackendClient& client, const std::string& access_token,
                                    const std::string& user_id, const std::string& email,
                                    const std::string& master_password, const std::string& key_check) {
    if (auto published = publish_account_key_check(client, access_token, user_id, key_check); !published) {
        return published;
    }
    if (auto updated = update_account_password(client, access_token, email, master_password); !updated) {
        // A request whose reply was lost may have set it already, and the backend refuses to set a
        // password to itself: what counts is that it now takes the new one.
        if (!account_takes(client, email, master_password)) return updated;
    }
    (void)write_key_change_stage(state.lock()->connection(), KeyChangeStage::UploadPending);
    return {};
}

VaultResult<std::size_t> bring_file_under_key(Vault& vault, const SecretKey& new_key) {
    if (auto previous = take_previous_key(file_of(vault)); previous && vault.verify_key(*previous)) {
        vault.install_key(*previous);
    }
    if (!vault.is_locked() && vault.verify_key(*vault.require_key())) {
        // The previous key is still here: nothing written on this device since its last pass is
        // lost, and the re-keying pass sends it all under the new key.
        if (adopt_new_account_key(vault, new_key)) return std::size_t{0};
    }
    const std::size_t sealed = entries_not_opening(vault, new_key);
    if (sealed > 0) {
        module_logger("cloud")->warn("{} entradas siguen cifradas con una contraseña maestra anterior", sealed);
        if (auto r = write_key_change_stage(vault.connection(), KeyChangeStage::UploadPending); !r) {
            return std::unexpected(VaultError::from_db_error(r.error()));
        }
        vault.log_access("entries_sealed_other_key", std::to_string(sealed));
    }
    return sealed;
}

}  // namespace tolvarium
