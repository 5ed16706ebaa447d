// Drives the desktop backend with the real embedded front end under a display (Xvfb in the test
// run): the page loads from the program's scheme, its first command reaches the native side and
// the answer comes back into the page, local storage survives a restart, a second launch hands
// over to the first, a close request only hides the main window, and content protection,
// which this desktop cannot give, is refused.
//
//   desktop_check first      run the checks, write local storage, launch a second instance
//   desktop_check again      read back what the first run wrote
//   desktop_check second     (started by `first`) must hand over and exit 0

#include <atomic>
#include <cstdio>
#include <gtk/gtk.h>
#include <string>
#include <unistd.h>

#include "platform/app_builder.hpp"
#include "platform/gtk/gtk_app.hpp"

using namespace tolvarium;
using namespace tolvarium::gtk;

namespace {

int g_failures = 0;
std::atomic<bool> g_second_arrived{false};
std::atomic<bool> g_command_seen{false};

void check(bool ok, const std::string& what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what.c_str());
    std::fflush(stdout);
    if (!ok) ++g_failures;
}

AppConfig check_config() {
    AppConfig config;
    config.product_name = "Tolvarium";
    config.version = "1.0.6";
    config.identifier = "com.tolvarium.desktop";
    WindowOptions main;
    main.label = "main";
    main.title = "Tolvarium";
    main.inner_size = LogicalSize{1100, 700};
    main.min_inner_size = LogicalSize{800, 550};
    main.centered = true;
    config.windows.push_back(main);
    return config;
}

// Polls `script` in the page until it answers `want` (or gives up after `tries` * 100 ms).
void wait_for(std::shared_ptr<GtkWebWindow> window, std::string script, std::string want, int tries,
              std::function<void(bool)> then) {
    window->evaluate(script, [=](std::expected<std::string, std::string> value) {
        if (value && *value == want) return then(true);
        if (tries <= 0) {
            std::printf("  last answer: %s\n", value ? value->c_str() : value.error().c_str());
            return then(false);
        }
        g_timeout_add(100, +[](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            delete static_cast<std::function<void()>*>(data);
            return G_SOURCE_REMOVE;
        }, new std::function<void()>([=] { wait_for(window, script, want, tries - 1, then); }));
    });
}

void after(int ms, std::function<void()> task) {
    g_timeout_add(ms, +[](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        delete static_cast<std::function<void()>*>(data);
        return G_SOURCE_REMOVE;
    }, new std::function<void()>(std::move(task)));
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "first";
    DesktopApp app(check_config());
    AppBuilder builder;
    builder.plugin(Plugin::SingleInstance);
    builder.invoke_handler([](IpcRequest& request) {
        if (request.command != "vault_get_stored_session_info") return false;
        g_command_seen = true;
        request.reply.resolve("null");
        return true;
    });
    builder.on_second_instance([](App&, const std::vector<std::string>&, const std::string&) { g_second_arrived = true; });
    builder.setup([&](App& a) -> std::expected<void, std::string> {
        auto window = std::dynamic_pointer_cast<GtkWebWindow>(a.get_window("main"));
        if (!window) return std::unexpected(std::string("no main window"));
        window->on_event([window](WindowEvent& event) {
            if (event.kind() == WindowEventKind::CloseRequested) {
                event.prevent_close();
                (void)window->hide();
            }
        });
        // Everything fails the check after a minute, whatever hangs.
        after(60000, [&a] {
            check(false, "finished within a minute");
            a.exit(1);
        });
        // The real page asks for the stored session at start; an answer of null shows sign-in.
        wait_for(window, "document.querySelector('[data-screen]')?.dataset.screen ?? ''", "login", 150, [&a, window, mode](bool ok) {
            check(g_command_seen, "the page's first command reached the native side");
            check(ok, "the answer came back into the page (sign-in screen shown)");
            check(window->is_visible().value_or(false), "main window is visible");
            // This desktop cannot keep a window out of captures: turning that on must say so.
            const auto protect = window->set_content_protection(true);
            check(!protect && protect.error() == kNoContentProtectionText, "content protection is refused, not faked");
            check(window->set_content_protection(false).has_value(), "turning content protection off succeeds");
            if (mode == "again") {
                wait_for(window, "localStorage.getItem('desktop_check') ?? ''", "kept", 5, [&a](bool kept) {
                    check(kept, "local storage survived the restart");
                    a.exit(g_failures == 0 ? 0 : 1);
                });
                return;
            }
            // A call nested far deeper than any real one is refused by the bridge; the program lives on.
            window->evaluate("window.webkit.messageHandlers.tolvarium.postMessage('{\"id\":999999,\"cmd\":\"vault_lock\",\"args\":{\"x\":' "
                             "+ '['.repeat(100000) + ']'.repeat(100000) + '}}'); 'sent'",
                             [](auto sent) { check(sent && *sent == "sent", "a deeply nested call was posted"); });
            window->evaluate("localStorage.setItem('desktop_check', 'kept'); 'written'", [&a, window](auto) {
                // A second launch hands over to this instance and ends at once.
                char self[4096] = {};
                (void)!::readlink("/proc/self/exe", self, sizeof self - 1);
                const std::string cmd = "\"" + std::string(self) + "\" second";
                const int status = std::system(cmd.c_str());
                check(WIFEXITED(status) && WEXITSTATUS(status) == 0, "second launch exits 0");
                after(1500, [&a, window] {
                    check(g_second_arrived, "second launch reached the running instance");
                    gtk_window_close(GTK_WINDOW(window->widget()));
                    after(300, [&a, window] {
                        check(!window->is_visible().value_or(true), "closing the main window hides it");
                        check(window->alive(), "the hidden window still exists");
                        a.exit(g_failures == 0 ? 0 : 1);
                    });
                });
            });
        });
        return {};
    });
    auto code = app.run(builder, argc, argv);
    if (!code) {
        std::printf("FAILED: %s\n", code.error().message.c_str());
        return 1;
    }
    if (mode == "second") return *code;
    std::printf("%s: %d failed\n", mode.c_str(), g_failures);
    return *code;
}
