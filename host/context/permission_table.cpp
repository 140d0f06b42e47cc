/*
 * Decides whether a page may call one of the framework's plugin commands. The name after the
 * "plugin:" prefix must appear in a fixed list, and the call must come from a local page in the
 * "main" or "controls" window. Commands without the prefix are not judged here and are left to the
 * program's own command table.
 */
#include "context/permission_table.hpp"

#include <algorithm>
#include <array>

namespace velora {
namespace {

// The 92 commands granted by the default set, "plugin|command".
constexpr std::array<std::string_view, 92> k_granted = {
    // app
    "app|bundle_type", "app|identifier", "app|name", "app|register_listener", "app|remove_listener",
    "app|supports_multiple_windows", "app|version", "app|app_version_framework",
    // event
    "event|emit", "event|emit_to", "event|listen", "event|unlisten",
    // image
    "image|from_bytes", "image|from_path", "image|new", "image|rgba", "image|size",
    // menu
    "menu|append", "menu|create_default", "menu|get", "menu|insert", "menu|is_checked", "menu|is_enabled",
    "menu|items", "menu|new", "menu|popup", "menu|prepend", "menu|remove", "menu|remove_at", "menu|set_accelerator",
    "menu|set_as_app_menu", "menu|set_as_help_menu_for_nsapp", "menu|set_as_window_menu",
    "menu|set_as_windows_menu_for_nsapp", "menu|set_checked", "menu|set_enabled", "menu|set_icon", "menu|set_text",
    "menu|text",
    // path
    "path|basename", "path|dirname", "path|extname", "path|is_absolute", "path|join", "path|normalize",
    "path|resolve", "path|resolve_directory",
    // resources
    "resources|close",
    // tray
    "tray|get_by_id", "tray|new", "tray|remove_by_id", "tray|set_icon", "tray|set_icon_as_template",
    "tray|set_icon_with_as_template", "tray|set_menu", "tray|set_show_menu_on_left_click", "tray|set_temp_dir_path",
    "tray|set_title", "tray|set_tooltip", "tray|set_visible",
    // webview
    "webview|get_all_webviews", "webview|internal_toggle_devtools", "webview|webview_position",
    "webview|webview_size",
    // window
    "window|activity_name", "window|available_monitors", "window|current_monitor", "window|cursor_position",
    "window|get_all_windows", "window|inner_position", "window|inner_size", "window|internal_toggle_maximize",
    "window|is_always_on_top", "window|is_closable", "window|is_decorated", "window|is_enabled", "window|is_focused",
    "window|is_fullscreen", "window|is_maximizable", "window|is_maximized", "window|is_minimizable",
    "window|is_minimized", "window|is_resizable", "window|is_visible", "window|monitor_from_point",
    "window|outer_position", "window|outer_size", "window|primary_monitor", "window|scale_factor",
    "window|scene_identifier", "window|theme", "window|title",
};

// Its length is what check strips, so it must stay equal to the prefix is_framework_command tests.
constexpr std::string_view k_prefix = "plugin:";

}  // namespace

std::optional<std::string> PermissionTable::check(std::string_view command, std::string_view window_label,
                                                  bool local_page) const {
    if (!is_framework_command(command)) return std::nullopt;  // the program's own commands have no entry
    // Strips the prefix, so "plugin:window|title" is looked up as "window|title" by a linear
    // search of the list.
    const std::string_view name = command.substr(k_prefix.size());
    const bool granted = std::find(k_granted.begin(), k_granted.end(), name) != k_granted.end();
    // All three conditions must hold: "plugin:window|title" from a local page in "main" passes,
    // but the same call from a window with another label, or from a page that is not local, is
    // refused, as is any name missing from the list such as "plugin:window|set_size".
    if (granted && local_page && (window_label == "main" || window_label == "controls")) return std::nullopt;
    // The refusal text repeats the full command, prefix included.
    return "Command " + std::string(command) + " not allowed by ACL";
}

}  // namespace velora
