#pragma once
// CloudError: the error of every cloud operation. text() is what the user reads.

#include <expected>
#include <string>

#include "support/http/http_client.hpp"

namespace tolvarium {

class CloudError {
public:
    enum class Kind { Message, Network, Server, Crypto, Db };

    static CloudError message(std::string text) { return CloudError(Kind::Message, std::move(text)); }
    static CloudError network(std::string text) { return CloudError(Kind::Network, std::move(text)); }
    static CloudError server(std::string text) { return CloudError(Kind::Server, std::move(text)); }
    static CloudError crypto(std::string text) { return CloudError(Kind::Crypto, std::move(text)); }
    static CloudError db(std::string text) { return CloudError(Kind::Db, std::move(text)); }

    // A request that got no reply: Network when no connection was made or the request timed
    // out before any reply began (the caller is offline), Server for everything else (a reply
    // that began and came too slowly says so). Carries the client's own text.
    static CloudError from_transport(const TransportError& failure);

    Kind kind() const { return kind_; }
    const std::string& detail() const { return detail_; }

    // "{}", "Sin conexión: {}", "Error del servidor: {}", "Error de cifrado: {}", "Error de base de datos: {}".
    std::string text() const;

    bool operator==(const CloudError&) const = default;

private:
    CloudError(Kind kind, std::string detail) : kind_(kind), detail_(std::move(detail)) {}
    Kind kind_;
    std::string detail_;
};

template <typename T>
using CloudResult = std::expected<T, CloudError>;

}  // namespace tolvarium
