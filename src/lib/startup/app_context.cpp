/*
 * Builds a new AppConfig on each call, describing one centred window labelled main whose title is
 * the product name; the updater options stay at their defaults.
 */
#include "lib/startup/app_context.hpp"

#include "lib/app_identity.hpp"

namespace tolvarium {

AppConfig generated_context() {
    AppConfig config;
    config.product_name = kProductName;
    config.version = kAppVersion;
    config.identifier = kAppIdentifier;
    WindowOptions main;
    main.label = "main";
    main.page = "index.html";
    main.title = kProductName;
    main.inner_size = LogicalSize{1200, 800};
    main.centered = true;
    config.windows.push_back(main);
    config.default_window_icon = Icon{"icons/icon.png"};
    return config;
}

}  // namespace tolvarium
