#include "cloud/client/second_factor_refusal.hpp"

namespace tolvarium {

bool refused_for_second_factor(const HttpResponse& reply) {
    if (reply.status != 401 && reply.status != 403) return false;
    // The policies are named "{table}_second_factor"; the guarded functions raise this text.
    return reply.body.find("_second_factor\\\"") != std::string::npos ||
           reply.body.find("_second_factor\"") != std::string::npos ||
           reply.body.find("Verifica el segundo factor de la cuenta") != std::string::npos;
}

}  // namespace tolvarium
