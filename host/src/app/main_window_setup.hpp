#pragma once
#include "app/app_state.hpp"
#include "platform/application.hpp"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The page bridge script with the external-player flag switched off.
std::string init_js(std::string_view bridge_script);

// Fits the page to the window's width and remembers the scale it used.
void apply_page_zoom(platform::Window& window, AppState& state);

// The setup hook: restores the DNS provider, opens the "main" window at its
// remembered geometry with the page and its bridge, fits the zoom, and saves
// the geometry when the window closes.
std::optional<std::string> setup_main_window(platform::Application& app);

}  // namespace velora
