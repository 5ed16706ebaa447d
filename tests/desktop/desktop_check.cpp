// Drives the desktop backend with the real embedded front end under a display (Xvfb in the test
// run): the page's web process runs its script without the engine's compilers, the page loads
// from the program's scheme, its first command reaches the native side and
// the answer comes back into the page, local storage survives a restart, a second launch hands
// over to the first, a close request only hides the main window, and content protection,
// which this desktop cannot give, is refused, and a file the page saves goes where the save
// dialog says.
//
//   desktop_check first      run the checks, write local storage, launch a second instance
//   desktop_check again      read back what the first run wrote
//   desktop_check second     (started by `first`) must hand over and exit 0

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <gtk/gtk.h>
#include <sys/stat.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/app_builder.hpp"
#include "check_steps.hpp"
#include "platform/gtk/gtk_app.hpp"

using namespace tolvarium;
using namespace tolvarium::gtk;
using namespace tolvarium::desktop_checks;

namespace {

std::atomic<bool> g_second_arrived{false};
std::atomic<bool> g_command_seen{false};

// The environment each web process of this program started with, one text per process.
std::vector<std::string> web_process_environments() {
    std::vector<std::string> found;
    const std::string parent = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.empty() || !std::ranges::all_of(pid, [](char c) { return c >= '0' && c <= '9'; })) continue;
        const std::string dir = entry.path().string();
        std::ifstream stat(dir + "/stat");
        std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
        // "pid (name) state ppid ...": the name may hold spaces, so the fields are read after it.
        const auto name_end = text.rfind(')');
        if (name_end == std::string::npos || text.find("(WebKitWebProces") == std::string::npos) continue;
        std::istringstream rest(text.substr(name_end + 1));
        std::string state, ppid;
        rest >> state >> ppid;
        if (ppid != parent) continue;
        std::ifstream environ(dir + "/environ");
        found.emplace_back((std::istreambuf_iterator<char>(environ)), std::istreambuf_iterator<char>());
    }
    return found;
}

// The first visible file dialog, or none.
GtkWidget* visible_file_dialog() {
    GList* windows = gtk_window_list_toplevels();
    GtkWidget* found = nullptr;
    for (GList* it = windows; it != nullptr; it = it->next) {
        if (GTK_IS_FILE_CHOOSER_DIALOG(it->data) && gtk_widget_get_visible(GTK_WIDGET(it->data))) found = GTK_WIDGET(it->data);
    }
    g_list_free(windows);
    return found;
}

void wait_for_file_dialog(int tries, std::function<void(GtkWidget*)> then) {
    if (GtkWidget* dialog = visible_file_dialog(); dialog != nullptr || tries <= 0) return then(dialog);
    after(100, [=] { wait_for_file_dialog(tries - 1, then); });
}

// The import panel opens its file picker once the native confirmation has answered: the click on
// the hidden file input runs in the continuation of a reply that the bridge delivered (the way
// send_envelope calls into the page), not in the user's click. The picker must still open.
void check_picker_after_reply(std::shared_ptr<GtkWebWindow> window, std::function<void()> then) {
    window->evaluate(
        "(() => { const input = document.createElement('input'); input.type = 'file'; input.style.display = 'none';"
        " document.body.appendChild(input);"
        " window.__probeReply = (envelope) => Promise.resolve(envelope).then(() => Promise.resolve()).then(() => input.click());"
        " return 'ready'; })()",
        [window](auto ready) {
            check(ready && *ready == "ready", "the page waits for a reply before opening the picker");
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(window->widget()));
            if (child == nullptr || !WEBKIT_IS_WEB_VIEW(child)) return check(false, "the window holds the web view");
            GVariantBuilder args;
            g_variant_builder_init(&args, G_VARIANT_TYPE("a{sv}"));
            g_variant_builder_add(&args, "{sv}", "envelope", g_variant_new_string("{\"id\":1,\"ok\":true}"));
            webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(child), "window.__probeReply(envelope);", -1,
                                                           g_variant_builder_end(&args), nullptr, nullptr, nullptr, nullptr, nullptr);
        });
    wait_for_file_dialog(50, [=](GtkWidget* dialog) {
        check(dialog != nullptr, "a file input clicked after a command's reply opens the file dialog");
        if (dialog != nullptr) gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
        after(300, then);
    });
}

// Answers the first save dialog that shows up: into `folder`, under the name it offers.
void answer_save_dialog(std::string folder, int tries, std::function<void(std::string offered)> then) {
    GtkWidget* chooser = visible_file_dialog();
    if (chooser == nullptr) {
        if (tries <= 0) return then("");
        return after(100, [=] { answer_save_dialog(folder, tries - 1, then); });
    }
    gchar* name = gtk_file_chooser_get_current_name(GTK_FILE_CHOOSER(chooser));
    const std::string offered = name != nullptr ? name : "";
    g_free(name);
    gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), folder.c_str());
    gtk_file_chooser_set_current_name(GTK_FILE_CHOOSER(chooser), offered.c_str());
    // The chooser takes a moment to settle on the folder before it accepts.
    after(500, [chooser, offered, then] {
        gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_ACCEPT);
        then(offered);
    });
}

// Waits until `path` holds exactly `text`.
void wait_for_file(std::string path, std::string text, int tries, std::function<void(bool)> then) {
    gchar* contents = nullptr;
    gsize length = 0;
    const bool read = g_file_get_contents(path.c_str(), &contents, &length, nullptr);
    const bool same = read && std::string(contents, length) == text;
    g_free(contents);
    if (same || tries <= 0) return then(same);
    after(100, [=] { wait_for_file(path, text, tries - 1, then); });
}

// Waits until `path` is readable and writable by its owner alone.
void wait_for_owner_only(std::string path, int tries, std::function<void(bool)> then) {
    struct stat info {};
    const bool owner_only = ::stat(path.c_str(), &info) == 0 && (info.st_mode & 0777) == 0600;
    if (owner_only || tries <= 0) return then(owner_only);
    after(100, [=] { wait_for_owner_only(path, tries - 1, then); });
}

// A file the page saves through a download link to a blob of its own (the way the import and
// export panel saves exports) lands where the save dialog says, under the name the page gave.
void check_page_download(std::shared_ptr<GtkWebWindow> window, std::function<void()> then) {
    const std::string folder = std::string(g_get_user_data_dir()) + "/saved";
    g_mkdir_with_parents(folder.c_str(), 0700);
    window->evaluate(
        "(() => { const url = URL.createObjectURL(new Blob(['title,notes\\n'], { type: 'text/csv' }));"
        " const link = document.createElement('a'); link.href = url; link.download = 'probe.csv';"
        " document.body.appendChild(link); link.click(); link.remove(); URL.revokeObjectURL(url); return url; })()",
        [](auto url) { check(url && url->starts_with("blob:tolvarium://app/"), "the page's blob has the program's origin"); });
    answer_save_dialog(folder, 50, [=](std::string offered) {
        check(offered == "probe.csv", "a save dialog offers the page's file name");
        wait_for_file(folder + "/probe.csv", "title,notes\n", 50, [=](bool saved) {
            check(saved, "the download is written where the dialog said");
            // The download's end makes it 0600 at the latest; the file may show its bytes a moment before.
            wait_for_owner_only(folder + "/probe.csv", 50, [=](bool owner_only) {
                check(owner_only, "the saved file is readable by the user alone");
                then();
            });
        });
    });
}

}  // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "first";
    GtkApp app(check_app_config("com.tolvarium.desktop"));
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
            const auto environments = web_process_environments();
            check(!environments.empty() && std::ranges::all_of(environments, [](const std::string& env) {
                      return ('\0' + env).find(std::string("\0JSC_useJIT=false\0", 18)) != std::string::npos;
                  }),
                  "the web process runs the page's script without the compilers");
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
                    a.exit(check_failures() == 0 ? 0 : 1);
                });
                return;
            }
            // A call nested far deeper than any real one is refused by the bridge; the program lives on.
            window->evaluate("window.webkit.messageHandlers.tolvarium.postMessage('{\"id\":999999,\"cmd\":\"vault_lock\",\"args\":{\"x\":' "
                             "+ '['.repeat(100000) + ']'.repeat(100000) + '}}'); 'sent'",
                             [](auto sent) { check(sent && *sent == "sent", "a deeply nested call was posted"); });
            check_picker_after_reply(window, [&a, window] {
            check_page_download(window, [&a, window] {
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
                        a.exit(check_failures() == 0 ? 0 : 1);
                    });
                });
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
    std::printf("%s: %d failed\n", mode.c_str(), check_failures());
    return *code;
}
