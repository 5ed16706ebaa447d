#include "commands/team_move_local_entry.hpp"

#include <algorithm>
#include <array>

#include "cloud/auth/with_session.hpp"
#include "cloud/team/add_team_entry.hpp"
#include "cloud/team/team_changes.hpp"
#include "cloud/team/team_requests.hpp"
#include "support/logging.hpp"
#include "vault/vault.hpp"

namespace tolvarium::commands {
namespace {

constexpr std::array<std::string_view, 2> kKindsKeptLocal = {"card", "identity"};
constexpr const char* kKindRefused =
    "Las tarjetas y las identidades no se pueden mover a un equipo: sus datos quedarían a la vista de todos los miembros";

constexpr const char* kVaultChanged =
    "El vault cambió mientras se enviaba la entrada; la entrada local sigue en su sitio";

// The six texts of the entry as the team receives them, read under the Vault lock, and the key
// generation of the vault they were read from: another vault opened, another account signed in
// or a lock in between all start a new one.
struct LocalEntry {
    TeamEntryInput input;
    KeyTicket read_from;
};

CommandResult<LocalEntry> read_local_entry(std::int64_t entry_id, SharedVault& state) {
    auto vault = state.lock();
    auto entries = vault->list_active_entries();
    if (!entries) return std::unexpected(entries.error().text());
    auto found = std::find_if(entries->begin(), entries->end(), [&](const Entry& e) { return e.id == entry_id; });
    if (found == entries->end()) return std::unexpected(std::string("Entrada no encontrada"));
    if (std::find(kKindsKeptLocal.begin(), kKindsKeptLocal.end(), found->entry_type) != kKindsKeptLocal.end()) {
        return std::unexpected(std::string(kKindRefused));
    }
    auto password = vault->get_password(entry_id);
    if (!password) return std::unexpected(password.error().text());
    auto totp_secret = vault->get_totp_secret(entry_id);
    if (!totp_secret) return std::unexpected(totp_secret.error().text());
    return LocalEntry{TeamEntryInput{found->title, {found->username, std::move(*password), found->url, found->notes,
                                                    std::move(*totp_secret)}},
                      vault->key_ticket()};
}

// Takes the new team row away again after the local step failed; a failure here is only logged
// (the team then keeps the entry, and the local one stays active).
void remove_team_row(const BackendApi& backend, const std::string& token, const std::string& team_entry_id,
                     const std::string& category_id) {
    auto log = module_logger("team");
    if (team_entry_id.empty()) {
        log->warn("team_move_local_entry: la entrada team creada no tiene id y no se puede retirar");
        return;
    }
    auto removed = delete_team_entry(backend, token, team_entry_id, category_id);
    if (!removed) log->warn("team_move_local_entry: no se pudo retirar la entrada team creada: {}", removed.error().text());
}

}  // namespace

CommandResult<void> team_move_local_entry(std::int64_t entry_id, const std::string& category_id,
                                          const std::string& enc_key, SharedVault& state) {
    auto input = read_local_entry(entry_id, state);
    if (!input) return std::unexpected(input.error());

    auto session = with_team_session(state);
    if (!session) return std::unexpected(session.error());
    auto& [token, client] = *session;
    auto inserted = insert_team_entry(client, token, category_id, enc_key, input->input);
    if (!inserted) return std::unexpected(inserted.error().text());

    // The entry id means something only in the vault it was read from.
    CommandResult<void> trashed = [&]() -> CommandResult<void> {
        auto vault = state.lock();
        if (vault->is_locked()) return std::unexpected(VaultError::locked().text());
        if (!vault->is_current(input->read_from)) return std::unexpected(std::string(kVaultChanged));
        auto deleted = vault->delete_entry(entry_id);
        if (!deleted) return std::unexpected(deleted.error().text());
        return {};
    }();
    if (!trashed) {
        remove_team_row(client, token, inserted->entry.id, category_id);
        return std::unexpected(trashed.error());
    }
    track_team_change(state, "team_move_local_entry");
    return {};
}

}  // namespace tolvarium::commands
