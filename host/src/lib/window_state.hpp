#pragma once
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

struct WindowPosition {
    std::int32_t x;
    std::int32_t y;
};
struct WindowSize {
    std::uint32_t w;
    std::uint32_t h;
};

// What a save asks of the window; every answer can fail. Sizes and positions
// are physical pixels. The window layer implements it.
class WindowQueries {
public:
    virtual ~WindowQueries() = default;
    [[nodiscard]] virtual std::optional<bool> fullscreen() const = 0;
    [[nodiscard]] virtual std::optional<bool> maximized() const = 0;
    [[nodiscard]] virtual std::optional<WindowPosition> outer_position() const = 0;
    [[nodiscard]] virtual std::optional<WindowSize> inner_size() const = 0;
};

std::optional<std::filesystem::path> window_state_path();
std::optional<WindowState> load_window_state(const std::filesystem::path& path);
std::optional<WindowState> load_window_state();

// The state a save writes, or none when the window answered nothing (it is
// gone): a save then must leave the file alone, or it would replace the last
// live geometry with the fallback one.
std::optional<WindowState> state_to_save(const WindowQueries& window, const std::optional<WindowState>& saved);

void save_window_state(const WindowQueries& window, const std::filesystem::path& path);
void save_window_state(const WindowQueries& window);

}  // namespace velora
