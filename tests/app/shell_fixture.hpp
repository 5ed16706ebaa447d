#pragma once
// A headless application with the program's configuration, started with the real set-up hook in
// a fresh data folder; background passes and the app_start report are recorded into the
// backend's own call log, so a test can read one ordered story.

#include <gtest/gtest.h>

#include "cloud/telemetry/track_event.hpp"
#include "helpers/temp_dir.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/setup_app.hpp"
#include "app/startup/app_context.hpp"
#include "platform/app_handle.hpp"
#include "platform/headless/headless_app.hpp"

namespace tolvarium::testing {

class ShellTest : public ::testing::Test {
protected:
    ShellTest() = default;
    ~ShellTest() override {
        if (app) {
            app->stop();
            release_app_handle(*app);
        }
        runtime.stop();
    }

    std::expected<void, std::string> start(AppConfig config = generated_context()) {
        app = std::make_unique<HeadlessApp>(std::move(config));
        AppBuilder builder;
        builder.on_second_instance(&on_second_instance);
        builder.setup([this](App& a) { return setup_app(a, dependencies()); });
        return app->start(builder);
    }

    // What the set-up is handed: the test's runtime, hooks and periods, and its vault state's
    // telemetry recorded into the backend's call log.
    SetupDependencies dependencies() {
        return SetupDependencies{runtime, hooks, periods, [this](TelemetryEvent event) {
                                     app->recorder().record("telemetry", {{"name", event.name}});
                                 }};
    }

    std::filesystem::path data_dir() const { return tmp.path() / "com.tolvarium.desktop"; }
    std::shared_ptr<HeadlessWindow> window(const char* label) { return app->headless_window(label); }
    std::vector<std::string> call_names() {
        std::vector<std::string> names;
        for (const auto& call : app->recorder().calls()) names.push_back(call["call"].get<std::string>());
        return names;
    }

    TempDir tmp;
    ScopedEnv xdg{"XDG_DATA_HOME", tmp.path().string()};
    Runtime runtime{2, 1};
    BackgroundTaskHooks hooks;
    BackgroundPeriods periods;
    std::unique_ptr<HeadlessApp> app;
};

}  // namespace tolvarium::testing
