#pragma once
#include "mpv/mpv_handle.hpp"
#include "mpv/player_state.hpp"

#include <chrono>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

namespace velora {

// How long a property query waits for the controller: a stalled player
// must not hang the page's statistics poll.
inline constexpr std::chrono::milliseconds k_property_timeout{500};

// One property read through the controller; none when there is no
// controller, it refused, dropped, answered nothing or answered too late.
std::optional<nlohmann::json> get_property(MpvHandle& handle, const std::string& name,
                                           std::chrono::milliseconds timeout = k_property_timeout);

// The statistics line's texts, empty when unknown.
std::string format_resolution(const std::optional<nlohmann::json>& video_params);  // "1920x1080"
std::string format_bitrate(const std::optional<nlohmann::json>& bits_per_second);   // "2.5 Mbps", "850 Kbps"
std::string format_net(const std::optional<nlohmann::json>& bytes_per_second);      // "10.0 Mb/s"

// {"resolution","bitrate","net"} and {"position","duration"}, in that order.
nlohmann::ordered_json player_stats(MpvHandle& handle);
nlohmann::ordered_json player_position(MpvHandle& handle);

// A numeric field of a JSON object as a double; none otherwise.
std::optional<double> json_number_field(const nlohmann::json& value, const std::string& key);

// The video image's margins inside the player window from "osd-dimensions";
// none unless both sums stay strictly below 0.9.
std::optional<OsdMargins> osd_margins(MpvHandle& handle);
std::optional<OsdMargins> margins_from_dimensions(const std::optional<nlohmann::json>& dims);

}  // namespace velora
