#include "app/startup/run.hpp"

#include <atomic>
#include <cstdio>
#include <fmt/format.h>
#include <pthread.h>

#include "app/bindings/area_bindings.hpp"
#include "app/dispatch/dispatcher.hpp"
#include "app/shell/main_window.hpp"
#include "app/shell/setup_app.hpp"
#include "app/startup/app_context.hpp"
#include "platform/app_handle.hpp"
#include "platform/app_identity.hpp"
#include "platform/process_identity.hpp"

namespace tolvarium {
namespace {

void* run_work(void* arg) {
    (*static_cast<const std::function<void()>*>(arg))();
    return nullptr;
}

}  // namespace

const std::vector<Plugin>& application_plugins() {
    static const std::vector<Plugin> plugins = {Plugin::SingleInstance, Plugin::Opener,         Plugin::Dialogs,
                                                Plugin::Updater,        Plugin::Process,        Plugin::GlobalShortcut,
                                                Plugin::Notifications};
    return plugins;
}

std::expected<void, std::string> run_on_large_stack(const std::function<void()>& work) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8u * 1024u * 1024u);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, &run_work, const_cast<std::function<void()>*>(&work));
    pthread_attr_destroy(&attr);
    if (rc != 0) return std::unexpected(fmt::format("unable to create thread with 8MiB stack: {}", rc));
    pthread_join(thread, nullptr);
    return {};
}

int run_with(const BackendRunner& backend, const CommandBindings& bindings, const BackgroundTaskHooks& hooks,
             const BackgroundPeriods& periods) {
    set_process_app_id(kAppIdentifier);

    Runtime& runtime = shared_runtime();
    Dispatcher dispatcher(bindings, runtime);
    AppBuilder builder;
    for (Plugin plugin : application_plugins()) builder.plugin(plugin);
    builder.on_second_instance(&on_second_instance);
    // Requests are handled only after set-up, which learns the application it runs in.
    std::atomic<App*> running{nullptr};
    builder.invoke_handler([&dispatcher, &running](IpcRequest& request) {
        App* app = running.load();
        return app != nullptr && dispatcher.invoke_handler(*app, request);
    });
    builder.setup([&runtime, &hooks, &running, periods](App& app) {
        running.store(&app);
        return setup_app(app, SetupDependencies{runtime, hooks, periods});
    });

    std::optional<AppConfig> context;
    bool context_failed = false;
    auto built = run_on_large_stack([&] {
        try {
            context = generated_context();
        } catch (...) {
            context_failed = true;
        }
    });
    if (!built) {
        std::fprintf(stderr, "%s\n", built.error().c_str());
        return 1;
    }
    if (context_failed || !context) {
        std::fprintf(stderr, "the generated application context could not be created\n");
        return 101;
    }

    auto ran = backend(std::move(*context), builder);
    if (!ran) {
        if (ran.error().stage == StartError::Stage::Setup) {
            std::fprintf(stderr, "set-up failed: %s\n", ran.error().message.c_str());
        } else {
            std::fprintf(stderr, "Error al iniciar Tolvarium: %s\n", ran.error().message.c_str());
        }
        return 1;
    }
    return *ran;
}

int run(const BackendRunner& backend, const BackgroundPeriods& periods) {
    static CommandBindings bindings;
    static BackgroundTaskHooks hooks;
    bind_all_commands(bindings);
    bind_all_background_tasks(hooks);
    return run_with(backend, bindings, hooks, periods);
}

}  // namespace tolvarium
