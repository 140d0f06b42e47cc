#pragma once
#include "platform/channel.hpp"

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <variant>

namespace velora {

// What the page's player commands post for a player controller, in tag order.
namespace mpv_cmd {
struct Play {
    bool live;
    std::string url;
};
struct Reserved {
    std::uint64_t value;
    std::string text;
};
struct Stop {};
struct TogglePause {};
struct SetPause {
    bool paused;
};
struct Seek {
    bool absolute;
    double secs;
};
struct Osc {
    std::string mode;
};
struct Volume {
    double value;  // already clamped to 0..100
};
struct GetProperty {
    // Dropping the command drops this sender, which wakes the waiting query
    // at once instead of at its time-out.
    OneShotSender<std::optional<nlohmann::json>> reply;
    std::string name;
};
struct Quit {};
}  // namespace mpv_cmd

using MpvCmd = std::variant<mpv_cmd::Play, mpv_cmd::Reserved, mpv_cmd::Stop, mpv_cmd::TogglePause, mpv_cmd::SetPause,
                            mpv_cmd::Seek, mpv_cmd::Osc, mpv_cmd::Volume, mpv_cmd::GetProperty, mpv_cmd::Quit>;

}  // namespace velora
