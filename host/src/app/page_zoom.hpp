#pragma once
#include <cstdint>
#include <optional>

namespace velora {

// The page is laid out for a 1920-pixel-wide screen.
inline constexpr double k_design_width = 1920.0;
// Below half size the ten-foot layout stops being readable.
inline constexpr double k_min_zoom = 0.5;

// The scale factor to use: one the window system answered when it is a
// finite number above 0, else 1.0 (a zero or broken scale would otherwise
// make the zoom infinite).
double usable_scale(std::optional<double> reported);

// The page zoom for a window of this inner width (physical pixels) and scale:
// width ÷ scale ÷ 1920, at least 0.5, never infinite or NaN.
double page_zoom(std::uint32_t inner_width_physical, double scale);

}  // namespace velora
