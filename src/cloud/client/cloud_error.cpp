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

}  // namespace tolvarium
