#include "app/window_geometry.hpp"

#include <algorithm>

namespace velora {
namespace {

// X11 coordinates and sizes are 16-bit: a rectangle outside this range was
// never a real window, and handing it to the window system would wrap.
constexpr std::int64_t k_coord_min = -32768;
constexpr std::int64_t k_coord_max = 32767;

bool could_exist(const WindowState& s) {
    return s.w >= 1 && s.h >= 1 && s.w <= k_coord_max && s.h <= k_coord_max && s.x >= k_coord_min &&
           s.x <= k_coord_max && s.y >= k_coord_min && s.y <= k_coord_max;
}

// Computed in 64 bits: x + w of a saved file can exceed 32 bits.
std::int64_t overlap(std::int64_t a, std::int64_t a_len, std::int64_t b, std::int64_t b_len) {
    return std::min(a + a_len, b + b_len) - std::max(a, b);
}

}  // namespace

std::optional<WindowState> usable_saved_geometry(const std::optional<WindowState>& saved,
                                                 const std::vector<platform::MonitorRect>& monitors) {
    if (!saved || !could_exist(*saved)) return std::nullopt;
    if (monitors.empty()) return saved;
    for (const auto& m : monitors) {
        if (overlap(m.x, m.w, saved->x, saved->w) >= k_min_monitor_overlap &&
            overlap(m.y, m.h, saved->y, saved->h) >= k_min_monitor_overlap)
            return saved;
    }
    return std::nullopt;
}

}  // namespace velora
