// The quick-access window in the desktop backend with the real embedded page, under a display
// (Xvfb in the test run), typed into with key events through the toolkit: type a search, copy with Enter,
// close with Escape; shown and focused again the way the program's shortcut does it, the window
// must start with an empty, focused search box, so that what is typed next is searched alone.
// The native side here answers the page's few vault questions itself (an open vault of two
// entries, searched by title). A screenshot of the second opening goes to the given folder.
//
//   quick_access_check <screenshot folder>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <gdk/gdk.h>
#include <gtk/gtk.h>
#include <nlohmann/json.hpp>
#include <string>

#include "check_steps.hpp"
#include "platform/app_builder.hpp"
#include "platform/gtk/gtk_app.hpp"

using namespace tolvarium;
using namespace tolvarium::gtk;
using namespace tolvarium::desktop_checks;
using nlohmann::json;

namespace {

std::string lower(std::string text) {
    std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// The entries of the vault, as `get_entries` answers them for a search text.
std::string entries_for(const std::string& search) {
    json list = json::array();
    const std::pair<int, const char*> entries[] = {{1, "Correo Ana"}, {2, "Visa"}};
    for (const auto& [id, title] : entries) {
        if (!lower(title).contains(lower(search))) continue;
        list.push_back({{"id", id}, {"title", title}, {"username", ""}, {"url", ""}, {"notes", ""}, {"category", "General"},
                        {"entry_type", id == 2 ? "card" : "password"}, {"password_enc", "enc"}, {"tags", ""},
                        {"custom_fields", "[]"}, {"is_favorite", false}, {"has_totp", false},
                        {"created_at", "2026-01-01T00:00:00Z"}, {"updated_at", "2026-01-01T00:00:00Z"}});
    }
    return list.dump();
}

// One key event as the display would deliver it to the window: through the toolkit's event
// handling to the focused widget, the web view.
void send_key(GtkWidget* window, guint keyval, GdkEventType type) {
    GdkDisplay* display = gtk_widget_get_display(window);
    GdkEvent* event = gdk_event_new(type);
    event->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    event->key.send_event = TRUE;
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    GdkKeymapKey* entries = nullptr;
    gint count = 0;
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &entries, &count) && count > 0) {
        event->key.hardware_keycode = static_cast<guint16>(entries[0].keycode);
        event->key.group = static_cast<guint8>(entries[0].group);
    }
    g_free(entries);
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
}

// Key presses on the window, one after the other, then `then`.
void type_keys(GtkWidget* window, std::vector<guint> keys, std::function<void()> then) {
    if (keys.empty()) return then();
    send_key(window, keys.front(), GDK_KEY_PRESS);
    send_key(window, keys.front(), GDK_KEY_RELEASE);
    keys.erase(keys.begin());
    after(60, [=] { type_keys(window, keys, then); });
}

// A window just shown again takes a moment before keys reach its page: a Shift press (which
// types nothing) is sent until the page has seen one, as a person's first touch would be.
void when_keys_arrive(std::shared_ptr<GtkWebWindow> window, GtkWidget* widget, int tries, std::function<void(bool)> then) {
    send_key(widget, GDK_KEY_Shift_L, GDK_KEY_PRESS);
    send_key(widget, GDK_KEY_Shift_L, GDK_KEY_RELEASE);
    after(150, [=] {
        window->evaluate("String(window.__keysSeen > 0)", [=](std::expected<std::string, std::string> seen) {
            if (seen && *seen == "true") return then(true);
            if (tries <= 0) return then(false);
            when_keys_arrive(window, widget, tries - 1, then);
        });
    });
}

std::vector<guint> keys_of(const std::string& text) {
    std::vector<guint> keys;
    for (unsigned char c : text) keys.push_back(c == ' ' ? GDK_KEY_space : gdk_unicode_to_keyval(c));
    return keys;
}

void save_screenshot(GtkWidget* window, const std::string& path) {
    GdkWindow* gdk_window = gtk_widget_get_window(window);
    if (gdk_window == nullptr) return;
    GdkPixbuf* shot = gdk_pixbuf_get_from_window(gdk_window, 0, 0, gdk_window_get_width(gdk_window), gdk_window_get_height(gdk_window));
    if (shot == nullptr) return;
    if (gdk_pixbuf_save(shot, path.c_str(), "png", nullptr, nullptr)) std::printf("screenshot: %s\n", path.c_str());
    g_object_unref(shot);
}

const char* kBoxValue = "document.querySelector('[data-field=\"search\"]')?.value ?? '(no box)'";
const char* kBoxFocused = "String(document.activeElement === document.querySelector('[data-field=\"search\"]'))";
const char* kTitles = "[...document.querySelectorAll('[data-entry-title]')].map((e) => e.textContent).join()";

}  // namespace

int main(int argc, char** argv) {
    const std::string shots = argc > 1 ? argv[1] : ".";
    AppConfig config = check_app_config("com.tolvarium.quickaccesscheck");
    WindowOptions quick;
    quick.label = "quickaccess";
    quick.title = "Tolvarium";
    quick.inner_size = LogicalSize{480, 580};
    quick.resizable = false;
    quick.decorations = false;
    quick.always_on_top = true;
    quick.skip_taskbar = true;
    quick.centered = true;
    config.windows = {quick};
    GtkApp app(config);
    AppBuilder builder;
    builder.invoke_handler([](IpcRequest& request) {
        const auto* args = std::get_if<json>(&request.payload);
        if (request.command == "vault_is_locked") return request.reply.resolve("false"), true;
        if (request.command == "get_favicon_service_url") return request.reply.resolve("\"\""), true;
        if (request.command == "get_password") return request.reply.resolve("\"p-correo\""), true;
        if (request.command == "get_entries") {
            const std::string search = args && args->contains("search") && (*args)["search"].is_string() ? (*args)["search"].get<std::string>() : "";
            return request.reply.resolve(entries_for(search)), true;
        }
        return false;
    });
    builder.setup([&](App& a) -> std::expected<void, std::string> {
        auto window = std::dynamic_pointer_cast<GtkWebWindow>(a.get_window("quickaccess"));
        if (!window) return std::unexpected(std::string("no quick-access window"));
        after(90000, [&a] {
            check(false, "finished within a minute and a half");
            a.exit(1);
        });
        GtkWidget* widget = window->widget();
        wait_for(window, kTitles, "Correo Ana,Visa", 200, [&a, window, widget, shots](bool listed) {
            check(listed, "the window lists the vault's entries");
            (void)window->set_focus();
            wait_for(window, kBoxFocused, "true", 50, [&a, window, widget, shots](bool focused) {
                check(focused, "the search box has the focus when the window opens");
                type_keys(widget, keys_of("correo ana"), [&a, window, widget, shots] {
                    wait_for(window, kTitles, "Correo Ana", 50, [&a, window, widget, shots](bool narrowed) {
                        check(narrowed, "typing searches");
                        type_keys(widget, {GDK_KEY_Return, GDK_KEY_Escape}, [&a, window, widget, shots] {
                            after(1500, [&a, window, widget, shots] {
                                check(!window->is_visible().value_or(true), "Enter and Escape hide the window");
                                window->evaluate("window.__keysSeen = 0; document.addEventListener('keydown', () => window.__keysSeen++, true); 'ok'", [](auto) {});
                                // Opened again, as the shortcut does: shown, then focused.
                                (void)window->show();
                                (void)window->set_focus();
                                when_keys_arrive(window, widget, 30, [&a, window, widget, shots](bool arrive) {
                                    check(arrive, "the window shown again takes keys");
                                    type_keys(widget, keys_of("visa"), [&a, window, widget, shots] {
                                        wait_for(window, kBoxValue, "visa", 50, [&a, window, widget, shots](bool empty_first) {
                                            check(empty_first, "the next opening starts with an empty, focused box: it reads only what was typed after");
                                            wait_for(window, kTitles, "Visa", 50, [&a, widget, shots](bool found) {
                                                check(found, "and finds it");
                                                save_screenshot(widget, shots + "/quickaccess-desktop-second-opening.png");
                                                a.exit(check_failures() == 0 ? 0 : 1);
                                            });
                                        });
                                    });
                                });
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
    std::printf("quick access: %d failed\n", check_failures());
    return *code;
}
