#include "app/startup/app_context.hpp"

#include "platform/app_identity.hpp"
#include "platform/config/app_config.hpp"

namespace tolvarium {

// The platform's view of the fixed configuration: the declared main window with its sizes.
AppConfig generated_context() {
    AppConfig config;
    config.product_name = kProductName;
    config.version = kAppVersion;
    config.identifier = kAppIdentifier;
    WindowOptions main;
    main.label = "main";
    main.page = "index.html";
    main.title = kProductName;
    main.inner_size = LogicalSize{1100, 700};
    main.min_inner_size = LogicalSize{800, 550};
    main.centered = true;
    if (const auto* declared = config::find_declared_window("main")) {
        main.title = declared->title;
        main.inner_size = LogicalSize{static_cast<double>(declared->inner_size.width),
                                      static_cast<double>(declared->inner_size.height)};
        if (declared->min_inner_size) {
            main.min_inner_size = LogicalSize{static_cast<double>(declared->min_inner_size->width),
                                              static_cast<double>(declared->min_inner_size->height)};
        }
        main.centered = declared->centered;
        main.resizable = declared->resizable;
    }
    config.windows.push_back(main);
    const config::UpdaterConfig updater = config::effective_updater_config();
    config.updater.feed_url = updater.endpoints.empty() ? std::string() : updater.endpoints.front();
    config.updater.public_key = updater.pubkey;
    config.updater.check_token = updater.update_token;
    // An image of the embedded front end.
    config.default_window_icon = Icon{"/icon.png"};
    return config;
}

}  // namespace tolvarium
