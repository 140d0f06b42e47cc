/*
 * Tests usable_saved_geometry, which returns a saved window rectangle unchanged only when some
 * monitor shows at least 120 pixels of it in each direction. With no monitor reported, the
 * rectangle is kept unless it is empty, wider than any screen, or its right edge passes 32 bits.
 * No saved state gives none.
 */
#include "app/window_geometry.hpp"

#include <gtest/gtest.h>

using velora::platform::MonitorRect;
using velora::WindowState;

namespace {

// On a 1920x1080 monitor, a window at x 1800 and y 960 shows 1920 - 1800 = 120 by 1080 - 960 = 120
// pixels and is kept. One pixel further in either direction leaves 119 and is refused.
TEST(WindowGeometry, UsesASavedRectangleOnlyWhereAMonitorShowsEnoughOfIt) {
    const std::vector<MonitorRect> one{{0, 0, 1920, 1080}};
    const std::vector<MonitorRect> two{{0, 0, 1920, 1080}, {1920, 0, 2560, 1440}};
    struct Row {
        const char* label;
        WindowState saved;
        std::vector<MonitorRect> monitors;
        bool usable;
    } rows[] = {
        {"inside the monitor", {100, 100, 1600, 900, false, false}, one, true},
        {"overlaps by exactly 120 both ways", {1800, 960, 800, 600, false, false}, one, true},
        {"119 horizontally", {1801, 960, 800, 600, false, false}, one, false},
        {"119 vertically", {1800, 961, 800, 600, false, false}, one, false},
        {"on a monitor no longer connected", {4000, 0, 1280, 720, false, false}, one, false},
        {"on the second monitor", {2000, 100, 1280, 720, false, false}, two, true},
        {"left of the desktop", {-1280, 0, 1280, 720, false, false}, one, false},
        {"no monitor reported: used as it is", {4000, 4000, 1280, 720, false, false}, {}, true},
        // Beyond 32 bits when added up: must be computed without overflow.
        {"x + w beyond 32 bits", {INT32_MAX, 0, UINT32_MAX, 720, false, false}, one, false},
        {"x + w beyond 32 bits, no monitor", {INT32_MAX, 0, UINT32_MAX, 720, false, false}, {}, false},
        {"wider than any screen", {0, 0, 40000, 720, false, false}, {}, false},
        {"empty rectangle", {0, 0, 0, 720, false, false}, {}, false},
        {"maximized keeps its rectangle", {100, 100, 1600, 900, true, true}, one, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto got = velora::usable_saved_geometry(r.saved, r.monitors);
        EXPECT_EQ(got.has_value(), r.usable);
        if (got) {
            // A kept rectangle comes back as saved, including the maximized and fullscreen flags.
            EXPECT_EQ(*got, r.saved);
        }
    }
    EXPECT_EQ(velora::usable_saved_geometry(std::nullopt, one), std::nullopt);
}

}  // namespace
