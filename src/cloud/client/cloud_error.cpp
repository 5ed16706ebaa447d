#include "cloud/client/cloud_error.hpp"

namespace tolvarium {

std::string CloudError::text() const {
    switch (kind_) {
        case Kind::Message: return detail_;
        case Kind::Network: return "Sin conexión: " + detail_;
        case Kind::Server: return "Error del servidor: " + detail_;
        case Kind::Crypto: return "Error de cifrado: " + detail_;
        case Kind::Db: return "Error de base de datos: " + detail_;
    }
    return detail_;
}

CloudError CloudError::from_transport(const TransportError& failure) {
    switch (failure.kind) {
        case TransportError::Kind::Connect:
        case TransportError::Kind::Timeout:
            return network(failure.text);
        case TransportError::Kind::SlowReply:
            return server("la respuesta llegó demasiado despacio y se agotó el tiempo de espera (" + failure.text + ")");
        case TransportError::Kind::Refused:
        case TransportError::Kind::Other:
            return server(failure.text);
    }
    return server(failure.text);
}

}  // namespace tolvarium
