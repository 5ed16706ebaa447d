#pragma once
// What the program hands to a backend before it runs: its plugins in registration order, the one
// command handler, the set-up hook and the second-instance callback.

#include <expected>
#include <functional>
#include <string>
#include <vector>

#include "platform/ipc.hpp"

namespace tolvarium {

class App;

// The desktop services the program asks the backend for, by kind.
enum class Plugin { SingleInstance, Opener, Dialogs, Updater, Process, GlobalShortcut, Notifications };

const char* plugin_name(Plugin plugin);

// Called on the command thread for every request whose name is not a framework operation.
// Answers true when the request is a command and was taken (moved out of `request`); false
// hands it back unanswered, and the caller refuses it with "Command {} not found".
using CommandHandler = std::function<bool(IpcRequest& request)>;
// Runs once on the UI thread after the declared windows exist; an error ends start-up.
using SetupHook = std::function<std::expected<void, std::string>(App& app)>;
// Runs on the UI thread of the running instance when the program is launched again.
using SecondInstanceHandler =
    std::function<void(App& app, const std::vector<std::string>& args, const std::string& cwd)>;

// Why a backend could not run the application: building it (a declared window, the toolkit)
// or the set-up hook's own error.
struct StartError {
    enum class Stage { Build, Setup };
    Stage stage = Stage::Build;
    std::string message;
};

class AppBuilder {
public:
    AppBuilder& plugin(Plugin p) {
        plugins_.push_back(p);
        return *this;
    }
    AppBuilder& invoke_handler(CommandHandler handler) {
        handler_ = std::move(handler);
        return *this;
    }
    AppBuilder& setup(SetupHook hook) {
        setup_ = std::move(hook);
        return *this;
    }
    AppBuilder& on_second_instance(SecondInstanceHandler handler) {
        second_instance_ = std::move(handler);
        return *this;
    }

    const std::vector<Plugin>& plugins() const { return plugins_; }
    const CommandHandler& command_handler() const { return handler_; }
    const SetupHook& setup_hook() const { return setup_; }
    const SecondInstanceHandler& second_instance_handler() const { return second_instance_; }

private:
    std::vector<Plugin> plugins_;
    CommandHandler handler_;
    SetupHook setup_;
    SecondInstanceHandler second_instance_;
};

}  // namespace tolvarium
