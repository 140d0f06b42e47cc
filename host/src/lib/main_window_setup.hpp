#pragma once
#include "platform/application.hpp"

#include <optional>
#include <string>

namespace velora {

// The setup hook: restores the DNS provider, opens the "main" window at its
// remembered geometry and saves that geometry when the window closes.
std::optional<std::string> setup_main_window(platform::Application& app);

}  // namespace velora
