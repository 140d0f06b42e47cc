#include "app/page_zoom.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PageZoom, FitsTheDesignWidthToTheWindow) {
    struct Row {
        std::uint32_t width;  // physical pixels
        double scale;
        double zoom;
    } rows[] = {
        {1920, 1.0, 1.0},       {1280, 1.0, 1280.0 / 1920}, {1024, 1.0, 1024.0 / 1920},
        {960, 1.0, 0.5},        {959, 1.0, 0.5},             {800, 1.0, 0.5},
        {3840, 1.0, 2.0},       {3200, 2.0, 3200.0 / 2 / 1920},  // first start at scale 2
        {0, 1.0, 0.5},
        // a broken scale counts as 1.0 instead of giving an infinite zoom
        {1920, 0.0, 1.0},       {1920, -2.0, 1.0},
        {1920, std::numeric_limits<double>::infinity(), 1.0},
        {1920, std::numeric_limits<double>::quiet_NaN(), 1.0},
        {1920, 5e-324, 0.5},  // finite but tiny: the zoom overflows to infinity
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.width) + " at scale " + std::to_string(r.scale));
        const double z = velora::page_zoom(r.width, r.scale);
        EXPECT_TRUE(std::isfinite(z));
        EXPECT_NEAR(z, r.zoom, 1e-12);
    }
}

}  // namespace
