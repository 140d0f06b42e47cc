#pragma once
#include "base/guarded.hpp"
#include "mpv/player_state.hpp"

#include <memory>

namespace velora {

// The host state every command shares; created once at start-up and kept
// until the process ends.
struct AppState {
    explicit AppState(std::shared_ptr<MpvHandle> handle) : player(std::move(handle)) {}

    PlayerState player;
    Guarded<double> scale_factor{1.0};
};

}  // namespace velora
