#pragma once
#include "platform/window_placement.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// Geometry of the main window as kept in window-state.json: outer position
// and inner size in physical pixels, plus the two flags.
struct WindowState {
    std::int32_t x = 100;
    std::int32_t y = 100;
    std::uint32_t w = 1600;
    std::uint32_t h = 900;
    bool maximized = false;
    bool fullscreen = false;
    bool operator==(const WindowState&) const = default;
};

// The six keys exactly once each (others skipped) or an array of six, with
// integers in range and written as integers; anything else is none.
std::optional<WindowState> parse_window_state(std::string_view text);

// The compact object, keys in the order x, y, w, h, maximized, fullscreen.
std::string format_window_state(const WindowState& s);

std::optional<std::filesystem::path> window_state_path();
std::optional<WindowState> load_window_state(const std::filesystem::path& path);
std::optional<WindowState> load_window_state();

// The state a save writes, or none when the window answered nothing (it is
// gone): a save then must leave the file alone, or it would replace the last
// live geometry with the fallback one.
std::optional<WindowState> state_to_save(const platform::WindowQueries& window,
                                         const std::optional<WindowState>& saved);

void save_window_state(const platform::WindowQueries& window, const std::filesystem::path& path);
void save_window_state(const platform::WindowQueries& window);

}  // namespace velora
