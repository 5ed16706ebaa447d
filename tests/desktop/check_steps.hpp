#pragma once
// The steps the desktop checks are written in: a printed check that counts its failures, the
// main window every check opens, a task run later on the GTK loop, and a wait for the page.

#include <cstdio>
#include <functional>
#include <glib.h>
#include <string>

#include <memory>

#include "platform/app_config.hpp"
#include "platform/gtk/gtk_window.hpp"

namespace tolvarium::desktop_checks {

inline int& check_failures() {
    static int failures = 0;
    return failures;
}

inline void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    if (!ok) ++check_failures();
}

// The program's main window, under an application identifier of the check's own.
inline AppConfig check_app_config(std::string identifier) {
    AppConfig config;
    config.product_name = "Tolvarium";
    config.version = "1.0.6";
    config.identifier = std::move(identifier);
    WindowOptions main;
    main.label = "main";
    main.title = "Tolvarium";
    main.inner_size = LogicalSize{1100, 700};
    main.min_inner_size = LogicalSize{800, 550};
    main.centered = true;
    config.windows.push_back(main);
    return config;
}

inline void after(int ms, std::function<void()> task) {
    g_timeout_add(ms, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        delete static_cast<std::function<void()>*>(data);
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(task)));
}

// Polls `script` in the page until it answers `want` (or gives up after `tries` * 100 ms).
inline void wait_for(std::shared_ptr<gtk::GtkWebWindow> window, std::string script, std::string want, int tries,
                     std::function<void(bool)> then) {
    window->evaluate(script, [=](std::expected<std::string, std::string> value) {
        if (value && *value == want) return then(true);
        if (tries <= 0) {
            std::printf("  last answer: %s\n", value ? value->c_str() : value.error().c_str());
            return then(false);
        }
        after(100, [=] { wait_for(window, script, want, tries - 1, then); });
    });
}

}  // namespace tolvarium::desktop_checks
