#include "cloud/sync/losing_secret.hpp"

#include <optional>
#include <string>

#include "support/crypto/wipe.hpp"
#include "support/logging.hpp"
#include "vault/vault_statements.hpp"

namespace tolvarium {
namespace {

std::optional<std::string> opened(FieldCipher& cipher, const std::string& field) {
    auto plain = cipher.decrypt(field);
    if (!plain) return std::nullopt;
    return std::move(*plain);
}

// Adds `losing_enc` to the history of `entry_id` when it opens, is not empty and differs from
// `winning_enc`.
void keep_if_different(Connection& conn, std::int64_t entry_id, const std::string& losing_enc,
                       const std::string& winning_enc, FieldCipher& cipher) {
    auto losing = opened(cipher, losing_enc);
    auto winning = opened(cipher, winning_enc);
    const bool differs = losing && !losing->empty() && (!winning || *winning != *losing);
    if (losing) wipe(*losing);
    if (winning) wipe(*winning);
    if (!differs) return;
    if (auto r = statements::add_password_history(conn, entry_id, losing_enc); !r) {
        module_logger("sync")->warn("No se pudo guardar la contraseña reemplazada de {}: {}", entry_id, r.error().text());
    }
}

}  // namespace

void keep_local_password_that_lost(Connection& conn, const Entry& local, const CloudEntry& remote, FieldCipher& cipher) {
    keep_if_different(conn, local.id, local.password_enc, remote.password_enc, cipher);
}

void keep_remote_password_that_lost(Connection& conn, const Entry& local, const CloudEntry& remote, FieldCipher& cipher) {
    keep_if_different(conn, local.id, remote.password_enc, local.password_enc, cipher);
}

}  // namespace tolvarium
