/*
 * Computes the page zoom from window width and scale.
 */
#include "app/page_zoom.hpp"

#include <cmath>

namespace velora {

double usable_scale(std::optional<double> reported) {
    if (!reported || !std::isfinite(*reported) || *reported <= 0.0) return 1.0;
    return *reported;
}

// 3840 pixels at scale 2 gives 1.0; 800 at scale 1 gives about 0.42, raised to 0.5.
double page_zoom(std::uint32_t inner_width_physical, double scale) {
    const double zoom = static_cast<double>(inner_width_physical) / usable_scale(scale) / k_design_width;
    if (!std::isfinite(zoom) || zoom < k_min_zoom) return k_min_zoom;
    return zoom;
}

}  // namespace velora
