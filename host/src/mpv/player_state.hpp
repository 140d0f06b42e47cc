#pragma once
// What the player commands share: the handle on the external player, and
// what the page and the player last said about the picture's place.
#include "base/guarded.hpp"
#include "mpv/mpv_handle.hpp"

#include <memory>

namespace velora {

// The video element's rectangle as fractions of the page's viewport.
struct VideoRect {
    double fx = 0.0;
    double fy = 0.0;
    double fw = 0.0;
    double fh = 0.0;
    bool visible = false;
};

// The video image's margins inside the external player's window, as
// fractions of its width and height.
struct OsdMargins {
    double left = 0.0;
    double right = 0.0;
    double top = 0.0;
    double bottom = 0.0;
};

// Created once at start-up and kept until the process ends.
struct PlayerState {
    explicit PlayerState(std::shared_ptr<MpvHandle> handle) : mpv(std::move(handle)) {}

    std::shared_ptr<MpvHandle> mpv;
    Guarded<VideoRect> video_rect;
    Guarded<OsdMargins> osd_margins;
};

}  // namespace velora
