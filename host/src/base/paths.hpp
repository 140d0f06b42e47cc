#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The directory for the diagnostic log and the player socket: TMPDIR as given,
// else XDG_RUNTIME_DIR (the closest thing Linux has to a per-user temporary
// directory), else "/tmp".
std::string temp_dir();

// Joins a file name to a directory, adding a separator only when the
// directory does not already end with one.
std::string join_path(std::string_view dir, std::string_view name);

// The per-user configuration directory of the program:
// $XDG_CONFIG_HOME (else ~/.config) + "/com.velora.player"; none when
// neither the variable nor a home directory can be found.
std::optional<std::filesystem::path> config_dir();

// Where the page's own storage (local storage, IndexedDB) is kept:
// $XDG_DATA_HOME (else ~/.local/share) + "/com.velora.player", and the
// webview's cache under $XDG_CACHE_HOME (else ~/.cache).
std::optional<std::filesystem::path> data_dir();
std::optional<std::filesystem::path> cache_dir();

// config_dir() joined with `name`, after creating the directory and its
// parents (failures ignored: the later open reports them by failing).
std::optional<std::filesystem::path> config_file_path(std::string_view name);

}  // namespace velora
