/*
 * Finds the per-user directories the XDG way, each from its variable, else from HOME, else from
 * the account record of the real user, with the program's directory name joined on; also picks the
 * temporary directory and joins names to directories.
 */
#include "base/paths.hpp"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace velora {
namespace {

// Unset and empty count alike, so an empty XDG_CONFIG_HOME or HOME falls through to the next
// source.
const char* non_empty_env(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

constexpr std::string_view k_app_dir_name = "com.velora.player";

// $<variable>, else <home>/<fallback>, joined with the program's directory name.
std::optional<std::filesystem::path> xdg_dir(const char* variable, const char* fallback) {
    std::filesystem::path base;
    if (const char* xdg = non_empty_env(variable)) {
        base = xdg;
    } else if (const char* home = non_empty_env("HOME")) {
        base = std::filesystem::path(home) / fallback;
    } else if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr && *pw->pw_dir != '\0') {
        base = std::filesystem::path(pw->pw_dir) / fallback;
    } else {
        return std::nullopt;
    }
    return base / k_app_dir_name;
}

}  // namespace

std::string temp_dir() {
    if (const char* t = std::getenv("TMPDIR")) return t;
    if (const char* r = non_empty_env("XDG_RUNTIME_DIR")) return r;
    return "/tmp";
}

std::string join_path(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // join_path("/tmp", "a") and join_path("/tmp/", "a") both give "/tmp/a"; an empty directory
    // gets no separator and yields just the name.
    if (!out.empty() && out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

std::optional<std::filesystem::path> config_dir() { return xdg_dir("XDG_CONFIG_HOME", ".config"); }
std::optional<std::filesystem::path> data_dir() { return xdg_dir("XDG_DATA_HOME", ".local/share"); }
std::optional<std::filesystem::path> cache_dir() { return xdg_dir("XDG_CACHE_HOME", ".cache"); }

std::optional<std::filesystem::path> config_file_path(std::string_view name) {
    auto dir = config_dir();
    if (!dir) return std::nullopt;
    std::error_code ignored;
    std::filesystem::create_directories(*dir, ignored);
    return *dir / name;
}

}  // namespace velora
