#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// Which of the framework's own page commands ("plugin:<plugin>|<command>")
// a page may call. Only queries, events, menus, trays, paths and images are
// granted, and only to the "main" and "controls" windows showing our own
// pages: every window change and the updater's own commands stay refused,
// so the page resizes and updates only through the program's commands.
class PermissionTable {
public:
    // None when allowed, else the refusal text.
    [[nodiscard]] std::optional<std::string> check(std::string_view command, std::string_view window_label,
                                                   bool local_page) const;

    [[nodiscard]] static bool is_framework_command(std::string_view command) {
        return command.starts_with("plugin:");
    }
};

}  // namespace velora
