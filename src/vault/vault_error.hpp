#pragma once
// VaultError: the error of every vault operation. Its text() is the message the user reads.

#include <string>
#include <variant>

#include "vault/sqlite.hpp"

namespace tolvarium {

class VaultError {
public:
    enum class Kind { Locked, AlreadyInitialized, WrongPassword, Db, Crypto, Other };

    static VaultError locked() { return VaultError(Kind::Locked, {}); }
    static VaultError already_initialized() { return VaultError(Kind::AlreadyInitialized, {}); }
    static VaultError wrong_password() { return VaultError(Kind::WrongPassword, {}); }
    static VaultError db(std::string detail) { return VaultError(Kind::Db, std::move(detail)); }
    static VaultError crypto(std::string detail) { return VaultError(Kind::Crypto, std::move(detail)); }
    static VaultError other(std::string message) { return VaultError(Kind::Other, std::move(message)); }

    // `Db` carrying the database layer's own text.
    static VaultError from_db_error(const DbError& error) { return db(error.text()); }

    Kind kind() const { return kind_; }
    // The carried text of Db, Crypto and Other; empty for the others.
    const std::string& detail() const { return detail_; }

    // "El vault está bloqueado", "Error de base de datos: {}", ... (one place for every text).
    std::string text() const;

    bool operator==(const VaultError&) const = default;

private:
    VaultError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

template <typename T>
using VaultResult = std::expected<T, VaultError>;

class Connection;

// Runs "ROLLBACK" (ignoring its outcome) and answers `Db` carrying `error`'s text.
VaultError rollback_with_error(Connection& conn, const DbError& error);

}  // namespace tolvarium
