/*
 * Opens and wires the main window: it restores the DNS provider setting, builds the window spec
 * from fixed sizes and the saved geometry, and injects the bridge script. It then keeps the page
 * zoom fitted, and saves the geometry as the window closes.
 */
#include "app/main_window_setup.hpp"

#include "app/page_zoom.hpp"
#include "app/window_geometry.hpp"
#include "app/window_state.hpp"
#include "doh/doh_provider.hpp"
#include "doh/doh_state.hpp"

namespace velora {
namespace {

constexpr int k_min_width = 1024;
constexpr int k_min_height = 600;
constexpr int k_default_width = 1600;
constexpr int k_default_height = 900;

std::optional<platform::WindowPlacement> placement(const std::optional<WindowState>& s) {
    if (!s) return std::nullopt;
    return platform::WindowPlacement{s->x, s->y, s->w, s->h, s->maximized, s->fullscreen};
}

}  // namespace

std::string init_js(std::string_view bridge_script) {
    constexpr std::string_view token = "__MPV_DISPONIBIL__";
    constexpr std::string_view value = "false";
    std::string out(bridge_script);
    // Each search resumes after the inserted value, so every occurrence of the token is replaced
    // once and the replacement is never rescanned.
    for (std::size_t at = out.find(token); at != std::string::npos; at = out.find(token, at + value.size()))
        out.replace(at, token.size(), value);
    return out;
}

void apply_page_zoom(platform::Window& window, AppState& state) {
    const auto size = window.inner_size();
    // Without an inner size nothing changes: neither the zoom nor the stored scale.
    if (!size) return;
    const double scale = usable_scale(window.scale_factor());
    state.scale_factor.set(scale);
    window.set_zoom(page_zoom(size->w, scale));
}

std::optional<std::string> setup_main_window(platform::Application& app) {
    // Before the window exists, so the page's first request already uses it.
    set_doh_provider(read_doh_provider_setting());

    platform::WindowSpec desc;
    desc.label = "main";
    desc.title = "Velora Player";
    desc.page = "index.html";
    desc.min_width = k_min_width;
    desc.min_height = k_min_height;
    desc.default_width = k_default_width;
    desc.default_height = k_default_height;
    // Saved geometry passes through usable_saved_geometry with the current monitors; when that
    // yields none the window opens at the default size.
    desc.geometry = placement(usable_saved_geometry(load_window_state(), app.monitors()));
    desc.init_scripts.push_back(init_js(app.context().page_bridge_script));

    std::string error;
    platform::Window* window = app.create_window(desc, error);
    if (window == nullptr) return error;

    auto state = app.state<AppState>();
    apply_page_zoom(*window, *state);
    // The handler holds the window pointer and a shared reference to the state; closing and
    // destruction both save the geometry.
    window->on_event([window, state](platform::WindowEvent e) {
        switch (e) {
        case platform::WindowEvent::resized:
        case platform::WindowEvent::scale_factor_changed:
            apply_page_zoom(*window, *state);
            break;
        case platform::WindowEvent::close_requested:
        case platform::WindowEvent::destroyed:
            save_window_state(*window);
            break;
        }
    });
    return std::nullopt;
}

}  // namespace velora
