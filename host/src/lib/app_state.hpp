#pragma once
#include "mpv/mpv_handle.hpp"

#include <memory>
#include <mutex>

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

// A value behind its own mutex, held only to copy the value in or out, so no
// two of these locks are ever held together or across a wait.
template <class T>
class Guarded {
public:
    explicit Guarded(T v = T{}) : m_value(std::move(v)) {}
    [[nodiscard]] T get() const {
        std::lock_guard lock(m_mutex);
        return m_value;
    }
    void set(T v) {
        std::lock_guard lock(m_mutex);
        m_value = std::move(v);
    }

private:
    mutable std::mutex m_mutex;
    T m_value;
};

// The host state every command shares; created once at start-up and kept
// until the process ends.
struct AppState {
    explicit AppState(std::shared_ptr<MpvHandle> handle) : mpv(std::move(handle)) {}

    std::shared_ptr<MpvHandle> mpv;
    Guarded<VideoRect> video_rect;
    Guarded<OsdMargins> osd_margins;
    Guarded<double> scale_factor{1.0};
};

}  // namespace velora
