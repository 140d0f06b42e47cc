#pragma once
#include "app/window_state.hpp"
#include "platform/window_placement.hpp"

#include <cstdint>
#include <optional>
#include <vector>

namespace velora {

// How far a saved rectangle must reach into a monitor, in both directions,
// to be reachable by the user's pointer: less and the window could open
// where nobody can grab it.
inline constexpr std::int64_t k_min_monitor_overlap = 120;

// The saved state when it is usable on these monitors, else none (the window
// then opens at the default size, centred). With no monitor reported the
// saved state is used as it is, provided a screen could hold it at all.
std::optional<WindowState> usable_saved_geometry(const std::optional<WindowState>& saved,
                                                 const std::vector<platform::MonitorRect>& monitors);

}  // namespace velora
