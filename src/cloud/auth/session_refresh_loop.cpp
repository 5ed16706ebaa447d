#include "cloud/auth/session_refresh_loop.hpp"

#include "cloud/auth/token_refresh.hpp"
#include "platform/app.hpp"
#include "support/logging.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

void session_refresh_pass(App& app) {
    auto state = app.states().try_get<SharedVault>();
    if (!state) return;
    {
        auto vault = state->lock();
        if (vault->is_locked() || !vault->session()) return;
    }
    auto log = module_logger("cloud");
    if (auto refreshed = refresh_now(*state); !refreshed) {
        log->warn("Refresco periódico falló: {}", refreshed.error().text());
    } else {
        log->debug("Token refrescado en background");
    }
}

}  // namespace tolvarium
