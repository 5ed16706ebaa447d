#include "platform/config/permission_grants.hpp"

#include <algorithm>
#include <fmt/format.h>
#include <utility>

namespace tolvarium {
namespace {

using Table = std::vector<std::pair<std::string, std::vector<Grant>>>;

// Operations of window "main", by plugin: the core defaults (application information and
// listeners, events, images, menus, paths, resource release, tray, web view and window queries,
// the developer-tools and maximize toggles), the whole notification set, and single operations
// of dialog, process, shell and updater. No global-shortcut operation: the quick-access
// shortcut is registered natively.
std::vector<std::pair<std::string, std::vector<std::string>>> main_operations() {
    return {
    {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener", "version",
             "framework_version"}},
    {"dialog", {"message", "open"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
              "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
              "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
              "set_text", "text"}},
    {"notification", {"batch", "cancel", "check_permissions", "create_channel", "delete_channel", "get_active",
                      "get_pending", "is_permission_granted", "list_channels", "notify", "permission_state",
                      "register_action_types", "register_listener", "remove_active", "request_permission",
                      "show"}},
    {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
              "resolve_directory"}},
    {"process", {"restart"}},
    {"resources", {"close"}},
    {"shell", {"open"}},
    {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
              "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip", "set_visible"}},
    {"updater", {"check", "download", "download_and_install"}},
    {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {"available_monitors", "current_monitor", "cursor_position", "get_all_windows", "inner_position",
                "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable", "is_decorated",
                "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized", "is_minimizable",
                "is_minimized", "is_resizable", "is_visible", "monitor_from_point", "outer_position", "outer_size",
                "primary_monitor", "scale_factor", "theme", "title"}},
    };
}

// The quick-access window only hides itself and is dragged by its header.
std::vector<std::string> quickaccess_operations() {
    return {"plugin:window|hide", "plugin:window|start_dragging"};
}

void add_grant(Table& table, std::string operation, const std::string& window) {
    auto it = std::find_if(table.begin(), table.end(), [&](const auto& row) { return row.first == operation; });
    Grant grant{CallerOrigin::Local, {window}, {}};
    if (it == table.end()) table.emplace_back(std::move(operation), std::vector<Grant>{std::move(grant)});
    else it->second.push_back(std::move(grant));
}

Table build_table() {
    Table table;
    for (const auto& [plugin, commands] : main_operations()) {
        for (const std::string& command : commands) add_grant(table, fmt::format("plugin:{}|{}", plugin, command), "main");
    }
    for (const std::string& operation : quickaccess_operations()) add_grant(table, operation, "quickaccess");
    std::sort(table.begin(), table.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    return table;
}

}  // namespace

bool glob_matches(std::string_view pattern, std::string_view text) {
    // Iterative match with one back-tracking point for the last "*".
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

const std::vector<std::pair<std::string, std::vector<Grant>>>& grant_table() {
    static const Table table = build_table();
    return table;
}

bool is_operation_permitted(std::string_view window_label, std::string_view operation, CallerOrigin origin) {
    if (!operation.starts_with("plugin:")) return true;
    const Table& table = grant_table();
    auto it = std::lower_bound(table.begin(), table.end(), operation,
                               [](const auto& row, std::string_view name) { return row.first < name; });
    if (it == table.end() || it->first != operation) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Grant& grant) {
        if (grant.context != origin) return false;
        return std::any_of(grant.windows.begin(), grant.windows.end(),
                           [&](const std::string& pattern) { return glob_matches(pattern, window_label); });
    });
}

bool is_operation_permitted(std::string_view window_label, std::string_view operation) {
    return is_operation_permitted(window_label, operation, CallerOrigin::Local);
}

std::string refused_operation_text(std::string_view window_label, std::string_view operation) {
    return fmt::format("{} not allowed on window \"{}\"", operation, window_label);
}

}  // namespace tolvarium
