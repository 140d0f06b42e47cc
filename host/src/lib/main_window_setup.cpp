/*
 * Restores the saved DNS-over-HTTPS provider, then creates the "main" window with fixed minimum
 * and default sizes. It reuses the saved geometry when that geometry fits the present monitors and
 * saves the geometry again as the window closes.
 */
#include "lib/main_window_setup.hpp"

#include "doh/doh_provider.hpp"
#include "doh/doh_state.hpp"
#include "lib/window_geometry.hpp"
#include "lib/window_state.hpp"

namespace velora {
namespace {

constexpr int k_min_width = 1024;
constexpr int k_min_height = 600;
constexpr int k_default_width = 1600;
constexpr int k_default_height = 900;

}  // namespace

std::optional<std::string> setup_main_window(platform::Application& app) {
    // Before the window exists, so the page's first request already uses it.
    set_doh_provider(read_doh_provider_setting());

    platform::WindowSpec spec;
    spec.label = "main";
    spec.title = "Velora Player";
    spec.min_width = k_min_width;
    spec.min_height = k_min_height;
    spec.default_width = k_default_width;
    spec.default_height = k_default_height;
    spec.geometry = usable_saved_geometry(load_window_state(), app.monitors());

    std::string error;
    platform::Window* window = app.create_window(spec, error);
    // The error text goes back to the builder, which then fails the start.
    if (window == nullptr) return error;

    // A save runs on both close_requested and destroyed. A save after destruction, when the window
    // no longer answers, leaves the file as the close wrote it (see state_to_save).
    window->on_event([window](platform::WindowEvent e) {
        if (e == platform::WindowEvent::close_requested || e == platform::WindowEvent::destroyed)
            save_window_state(*window);
    });
    return std::nullopt;
}

}  // namespace velora
