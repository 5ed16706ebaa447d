// The desktop program: the application on the GTK backend.
#include "app/startup/run.hpp"
#include "platform/app_handle.hpp"
#include "platform/gtk/gtk_app.hpp"

int main(int argc, char** argv) {
    using namespace tolvarium;
    // While this is the process's one thread: the command runtime's threads start next.
    gtk::GtkApp::prepare_web_process_environment();
    return run([argc, argv](AppConfig config, const AppBuilder& builder) -> std::expected<int, StartError> {
        gtk::GtkApp app(std::move(config));
        auto ran = app.run(builder, argc, argv);
        release_app_handle(app);
        return ran;
    });
}
