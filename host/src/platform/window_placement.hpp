#pragma once
// What a window and the program tell each other about where it is: the
// monitors, the placement a new window opens at, and the window's answers
// about itself. Physical pixels throughout. What to remember of a window and
// where to restore it are the program's rules; they stay out of this folder.
#include <cstdint>
#include <optional>

namespace velora::platform {

// A monitor's area in physical pixels, in the desktop's coordinate space.
struct MonitorRect {
    std::int32_t x;
    std::int32_t y;
    std::int32_t w;
    std::int32_t h;
};

// Where a window opens: outer position, inner size and the two flags.
struct WindowPlacement {
    std::int32_t x;
    std::int32_t y;
    std::uint32_t w;
    std::uint32_t h;
    bool maximized;
    bool fullscreen;
};

struct WindowPosition {
    std::int32_t x;
    std::int32_t y;
};
struct WindowSize {
    std::uint32_t w;
    std::uint32_t h;
};

// What a window answers about itself; every answer can fail.
class WindowQueries {
public:
    virtual ~WindowQueries() = default;
    [[nodiscard]] virtual std::optional<bool> fullscreen() const = 0;
    [[nodiscard]] virtual std::optional<bool> maximized() const = 0;
    [[nodiscard]] virtual std::optional<WindowPosition> outer_position() const = 0;
    [[nodiscard]] virtual std::optional<WindowSize> inner_size() const = 0;
};

}  // namespace velora::platform
