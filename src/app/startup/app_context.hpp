#pragma once
// The application's fixed description handed to the backend: identity, the declared window
// `main` loading "index.html", and the default window icon.

#include "platform/app_config.hpp"

namespace tolvarium {

AppConfig generated_context();

}  // namespace tolvarium
