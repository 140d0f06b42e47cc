#pragma once
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The whole file, or none when it is missing, unreadable or not a regular file.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// Replaces the file's content with `bytes` by writing a temporary file in the
// same directory and renaming it over the old one: a reader sees the old
// content or the new, never a truncated file. Best effort: answers false on
// any failure and leaves the old file as it was.
bool replace_file_atomically(const std::filesystem::path& path, std::string_view bytes);

}  // namespace velora
