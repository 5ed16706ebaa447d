#pragma once
// What a command body may take besides its arguments, as the dispatcher found it for one
// request: the application, the calling window, and the shared states the row names.

#include <memory>

#include "cloud/oauth/oauth_shared.hpp"
#include "platform/app.hpp"
#include "platform/window.hpp"
#include "vault/vault.hpp"

namespace tolvarium {

struct CallContext {
    App& app;
    std::shared_ptr<Window> window;        // set when the row takes the calling window
    std::shared_ptr<SharedVault> vault;    // set when the row takes `state`
    std::shared_ptr<OAuthShared> oauth;    // set when the row takes `oauth`
};

}  // namespace tolvarium
