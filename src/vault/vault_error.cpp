/*
 * Turns an error's kind and carried detail into the Spanish message shown to the user, and ends a
 * failed transaction without losing its cause.
 */
#include "vault/vault_error.hpp"

namespace tolvarium {

std::string VaultError::text() const {
    switch (kind_) {
        case Kind::Locked: return "El vault está bloqueado";
        case Kind::AlreadyInitialized: return "El vault ya está inicializado";
        case Kind::WrongPassword: return "Contraseña maestra incorrecta";
        case Kind::Db: return "Error de base de datos: " + detail_;
        case Kind::Crypto: return "Error de cifrado: " + detail_;
        case Kind::Other: return detail_;
    }
    return detail_;
}

VaultError rollback_with_error(Connection& conn, const DbError& error) {
    (void)conn.execute_batch("ROLLBACK");
    // Built from the first failure, so a failing ROLLBACK cannot replace it.
    return VaultError::from_db_error(error);
}

}  // namespace tolvarium
