/*
 * Implements the desktop services on GTK, keybinder, libnotify and GIO. The clipboard and the
 * dialogs hand their GTK work to the UI thread through ui_.invoke() and bring the answer back in
 * locals captured by reference, so the task must not run after invoke() has returned. Shortcuts,
 * notifications and the opener work on the calling thread. Failures come back as text, except in
 * the dialogs, where a failed call looks the same as the user's cancel.
 */
#include "platform/gtk/gtk_services.hpp"

#include <array>
#include <cctype>
#include <fmt/format.h>
#include <gtk/gtk.h>
#include <keybinder.h>
#include <libnotify/notify.h>

#include "platform/app_identity.hpp"
#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/message_box.hpp"
#include "platform/gtk/web_process_environment.hpp"
#include "support/logging.hpp"

namespace tolvarium::gtk {

namespace {
// The X key-symbol name of each canonical key name whose spelling differs from it; every other
// key (F1-F24, Tab, Delete, Insert, Home, End, Escape) is spelled the same in both.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kKeySymbols = {{
    {"Space", "space"},        {"Enter", "Return"},        {"Backspace", "BackSpace"},  {"PageUp", "Page_Up"},
    {"PageDown", "Page_Down"}, {"ArrowUp", "Up"},          {"ArrowDown", "Down"},       {"ArrowLeft", "Left"},
    {"ArrowRight", "Right"},   {"PrintScreen", "Print"},   {"Plus", "plus"},            {"`", "grave"},
    {"-", "minus"},            {"=", "equal"},             {"[", "bracketleft"},        {"]", "bracketright"},
    {"\\", "backslash"},       {";", "semicolon"},         {"'", "apostrophe"},         {",", "comma"},
    {".", "period"},           {"/", "slash"},
}};
}  // namespace

// Modifiers are added in a fixed order, so equal accelerators give equal text, which
// register_shortcut() also uses as its map key.
std::string keybinder_text(const Accelerator& accelerator) {
    std::string out;
    if (accelerator.modifiers & kControl) out += "<Ctrl>";
    if (accelerator.modifiers & kAlt) out += "<Alt>";
    if (accelerator.modifiers & kShift) out += "<Shift>";
    if (accelerator.modifiers & kSuper) out += "<Super>";
    const std::string& key = accelerator.key;
    // The table goes first: "/" is a single character too, and the case for those below would pass
    // it on as "/" instead of "slash".
    for (const auto& [name, symbol] : kKeySymbols) {
        if (key == name) return out + std::string(symbol);
    }
    // Six characters means exactly one after "Digit": "Digit7" leaves "7". Longer names such as
    // "F5" or "Delete" reach the last line unchanged.
    if (key.starts_with("Digit") && key.size() == 6) return out + key.substr(5);
    // The cast matters because tolower() is undefined for a negative char; "A" becomes "a".
    if (key.size() == 1) return out + static_cast<char>(std::tolower(static_cast<unsigned char>(key[0])));
    return out + key;
}

namespace {
void on_keybinder(const char*, void* data) {
    auto* binding = static_cast<GtkShortcuts::Binding*>(data);
    // keybinder reports presses only; a release never reaches the handler.
    binding->handler(binding->accelerator, ShortcutState::Pressed);
}

bool running_on_x11() {
    GdkDisplay* display = gdk_display_get_default();
    // Comparing the type's name needs no X11 header. A Wayland display has another name, and
    // having no display counts as not X11.
    return display != nullptr && std::string_view(G_OBJECT_TYPE_NAME(display)) == "GdkX11Display";
}
}  // namespace

PlatformResult GtkShortcuts::register_shortcut(const Accelerator& accelerator, ShortcutHandler handler) {
    if (!running_on_x11()) {
        return std::unexpected(std::string("global shortcuts are only available on X11 displays"));
    }
    if (!initialised_) {
        keybinder_init();
        initialised_ = true;
    }
    const std::string text = keybinder_text(accelerator);
    // On the heap because keybinder keeps the address and hands it to on_keybinder() at each
    // press; when the bind is refused, returning frees it.
    auto binding = std::make_unique<Binding>(Binding{accelerator, std::move(handler)});
    if (!keybinder_bind(text.c_str(), on_keybinder, binding.get())) {
        return std::unexpected(fmt::format("HotKey already registered: {}", accelerator.text()));
    }
    // Moving the unique_ptr leaves the Binding where it is, so the address given to keybinder
    // stays good while the map owns it.
    bindings_[text] = std::move(binding);
    return {};
}

PlatformResult GtkShortcuts::unregister_all() {
    // Unbind before clearing, or keybinder would keep pointers to freed bindings.
    for (auto& [text, binding] : bindings_) keybinder_unbind(text.c_str(), on_keybinder);
    bindings_.clear();
    return {};
}

PlatformResult GtkTextClipboard::write_text(std::string_view text) {
    std::string owned(text);
    return ui_.invoke([&] {
        ::GtkClipboard* clipboard = gtk_clipboard_get(GDK_SELECTION_CLIPBOARD);
        gtk_clipboard_set_text(clipboard, owned.c_str(), static_cast<gint>(owned.size()));
        // Asks a clipboard manager, if there is one, to keep the text after this process exits.
        gtk_clipboard_store(clipboard);
    });
}

std::expected<std::string, std::string> GtkTextClipboard::read_text() {
    std::string out;
    // Tells an empty text, which is a valid answer, from a clipboard with no text at all.
    bool had = false;
    auto r = ui_.invoke([&] {
        gchar* text = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
        if (text != nullptr) {
            out = text;
            had = true;
            g_free(text);
        }
    });
    if (!r) return std::unexpected(r.error());
    if (!had) return std::unexpected(std::string("the clipboard holds no text"));
    return out;
}

bool GtkDialogs::message(const MessageDialog& dialog) {
    bool accepted = false;
    (void)ui_.invoke([&] {
        TopLevelWidget box = build_message_box(dialog);
        // Closing the box or any button but the accepting one gives false, as does a failed
        // invoke().
        accepted = gtk_dialog_run(GTK_DIALOG(box.get())) == GTK_RESPONSE_ACCEPT;
    });
    return accepted;
}

std::vector<std::string> GtkDialogs::open(const FileDialog& dialog) {
    std::vector<std::string> paths;
    (void)ui_.invoke([&] {
        GtkWidget* chooser = gtk_file_chooser_dialog_new(
            dialog.title.c_str(), nullptr,
            dialog.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, "_Cancelar",
            GTK_RESPONSE_CANCEL, "_Abrir", GTK_RESPONSE_ACCEPT, nullptr);
        gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(chooser), dialog.multiple);
        if (dialog.default_path) gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(chooser), dialog.default_path->c_str());
        if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
            GSList* files = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(chooser));
            for (GSList* it = files; it != nullptr; it = it->next) {
                // The caller owns both the list and its strings: each path is copied, then freed,
                // and the list nodes go after the loop.
                paths.emplace_back(static_cast<char*>(it->data));
                g_free(it->data);
            }
            g_slist_free(files);
        }
        gtk_widget_destroy(chooser);
    });
    return paths;
}

bool GtkNotifications::is_permission_granted() {
    std::lock_guard lock(mutex_);
    // Success is remembered; a failed notify_init() is tried again at the next call.
    if (!initialised_) initialised_ = notify_init(kProductName);
    return initialised_;
}

PlatformResult GtkNotifications::notify(const std::string& title, const std::string& body) {
    // This call takes mutex_ itself, so notify() must not hold it here: the mutex is not
    // recursive.
    if (!is_permission_granted()) return std::unexpected(std::string("notifications are not available"));
    GObjectPtr<NotifyNotification> notification(notify_notification_new(title.c_str(), body.c_str(), nullptr));
    GError* error = nullptr;
    const bool shown = notify_notification_show(notification.get(), &error);
    if (!shown) {
        std::string text = error != nullptr ? error->message : "notification not shown";
        if (error != nullptr) g_error_free(error);
        return std::unexpected(text);
    }
    return {};
}

PlatformResult GtkOpener::open_url(const std::string& url) {
    // Checked before anything is launched, so a refused address never reaches the desktop's
    // handlers.
    if (!is_openable_url(url)) return std::unexpected(fmt::format("address not allowed: {}", url));
    GError* error = nullptr;
    if (!g_app_info_launch_default_for_uri(url.c_str(), user_program_launch_context().get(), &error)) {
        // Copy the message before the error that owns it is freed.
        std::string text = error != nullptr ? error->message : "cannot open " + url;
        if (error != nullptr) g_error_free(error);
        return std::unexpected(text);
    }
    return {};
}

}  // namespace tolvarium::gtk
