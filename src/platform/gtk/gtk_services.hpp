#pragma once
// The desktop services of the GTK backend: global shortcuts (keybinder, X11 only), clipboard,
// message and folder dialogs, notifications (libnotify) and the system opener.

#include <map>
#include <memory>
#include <mutex>

#include "platform/clipboard.hpp"
#include "platform/dialogs.hpp"
#include "platform/gtk/ui_dispatch.hpp"
#include "platform/notifications.hpp"
#include "platform/opener.hpp"
#include "platform/shortcut.hpp"

namespace tolvarium::gtk {

// Accelerator in keybinder's syntax, the key by its X key-symbol name: "<Ctrl><Shift>space",
// "<Alt>Up", "<Ctrl>slash". Every key parse_accelerator accepts has a name the system knows.
std::string keybinder_text(const Accelerator& accelerator);

class GtkShortcuts : public GlobalShortcuts {
public:
    PlatformResult register_shortcut(const Accelerator& accelerator, ShortcutHandler handler) override;
    PlatformResult unregister_all() override;

    struct Binding {
        Accelerator accelerator;
        ShortcutHandler handler;
    };

private:
    bool initialised_ = false;
    std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

class GtkTextClipboard : public Clipboard {
public:
    explicit GtkTextClipboard(UiDispatch& ui) : ui_(ui) {}
    PlatformResult write_text(std::string_view text) override;
    std::expected<std::string, std::string> read_text() override;

private:
    UiDispatch& ui_;
};

class GtkDialogs : public Dialogs {
public:
    explicit GtkDialogs(UiDispatch& ui) : ui_(ui) {}
    bool message(const MessageDialog& dialog) override;
    std::vector<std::string> open(const FileDialog& dialog) override;

private:
    UiDispatch& ui_;
};

class GtkNotifications : public Notifications {
public:
    bool is_permission_granted() override;
    PlatformResult notify(const std::string& title, const std::string& body) override;

private:
    std::mutex mutex_;
    bool initialised_ = false;
};

class GtkOpener : public Opener {
public:
    PlatformResult open_url(const std::string& url) override;
};

}  // namespace tolvarium::gtk
