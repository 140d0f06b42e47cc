/*
 * Checks PermissionTable::check, which returns no value when a call is allowed and otherwise the
 * text "Command <name> not allowed by ACL". Plugin queries and event calls pass only from the
 * exact labels "main" and "controls" on a local page. Window changes, webview and app_hide calls,
 * updater commands and unknown plugins are refused even from main. Names without the plugin:
 * prefix have no entry and pass from any label, local or not.
 */
#include "context/permission_table.hpp"

#include <gtest/gtest.h>

namespace {

TEST(PermissionTable, GrantsQueriesAndEventsToOurWindowsOnly) {
    const velora::PermissionTable table;
    struct Row {
        const char* command;
        const char* label;
        bool local;
        bool allowed;
    } rows[] = {
        {"plugin:window|is_fullscreen", "main", true, true},
        {"plugin:window|is_fullscreen", "controls", true, true},
        {"plugin:event|listen", "main", true, true},
        {"plugin:app|version", "controls", true, true},
        {"plugin:menu|set_as_help_menu_for_nsapp", "main", true, true},
        // other windows and other pages
        {"plugin:window|is_fullscreen", "Main", true, false},
        {"plugin:window|is_fullscreen", "main2", true, false},
        {"plugin:window|is_fullscreen", "main", false, false},
        // window changes and the updater's own commands are never granted
        {"plugin:window|set_fullscreen", "main", true, false},
        {"plugin:window|close", "main", true, false},
        {"plugin:webview|set_webview_zoom", "main", true, false},
        {"plugin:webview|create_webview_window", "main", true, false},
        {"plugin:app|app_hide", "main", true, false},
        {"plugin:updater|check", "main", true, false},
        {"plugin:updater|download_and_install", "main", true, false},
        {"plugin:nonsense|x", "main", true, false},
        // the program's own commands have no entry
        {"toggle_fullscreen", "anything", false, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.command) + " from " + r.label);
        // Labels are compared whole and case-sensitively, so "Main" and "main2" are refused.
        const auto refusal = table.check(r.command, r.label, r.local);
        EXPECT_EQ(!refusal.has_value(), r.allowed);
        if (refusal) {
            EXPECT_EQ(*refusal, "Command " + std::string(r.command) + " not allowed by ACL");
        }
    }
}

}  // namespace
