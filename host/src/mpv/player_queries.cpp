/*
 * Reads player properties through the controller's command channel and turns the answers into the
 * page's statistics, position and OSD margins. get_property posts a GetProperty that carries a
 * one-shot reply sender and waits a bounded time for the answer, so each reader costs at most one
 * time-out per property it asks for. The formatters and margins_from_dimensions take the optional
 * answer and return empty text, zero or none whenever it is absent or malformed.
 */
#include "mpv/player_queries.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace velora {
namespace {

// One digit after the point, from the double's exact value (ties to even),
// whatever the process locale says about decimal separators.
std::string one_decimal(double v) {
    // Fixed notation of the largest finite double needs 309 integer digits plus sign, point and
    // one decimal, well under 400.
    char buf[400];
    const auto r = std::to_chars(std::begin(buf), std::end(buf), v, std::chars_format::fixed, 1);
    return std::string(buf, r.ptr);
}

// Only JSON integers count: 1920.0 is a float and gives none, as does an unsigned value above the
// int64 maximum.
std::optional<std::int64_t> json_int64(const nlohmann::json& v) {
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) return v.get<std::int64_t>();
    return std::nullopt;
}

// Accepts integer and floating JSON numbers alike.
std::optional<double> number(const std::optional<nlohmann::json>& v) {
    if (!v || !v->is_number()) return std::nullopt;
    return v->get<double>();
}

}  // namespace

std::optional<nlohmann::json> get_property(MpvHandle& handle, const std::string& name,
                                           std::chrono::milliseconds timeout) {
    std::optional<Sender<MpvCmd>> sender;
    {
        std::lock_guard lock(handle.commands_mutex);
        if (!handle.commands) return std::nullopt;
        // The copied sender lets the wait below run without blocking other posters on
        // commands_mutex.
        sender = *handle.commands;  // a second handle, so the lock is not held while waiting
    }
    auto [reply, answer] = make_oneshot<std::optional<nlohmann::json>>();
    // A returned command means the send was refused; it is destroyed here, dropping the reply
    // sender along with it.
    if (sender->send(mpv_cmd::GetProperty{std::move(reply), name})) return std::nullopt;
    std::optional<std::optional<nlohmann::json>> got;
    // Any status other than a value (the time-out passing or the sender being dropped) yields
    // none.
    if (answer.wait_for(timeout, got) != OneShotStatus::value) return std::nullopt;
    return *got;
}

std::string format_resolution(const std::optional<nlohmann::json>& p) {
    if (!p || !p->is_object() || !p->contains("w") || !p->contains("h")) return {};
    const auto w = json_int64((*p)["w"]);
    const auto h = json_int64((*p)["h"]);
    if (!w || !h) return {};
    return std::to_string(*w) + "x" + std::to_string(*h);
}

std::string format_bitrate(const std::optional<nlohmann::json>& v) {
    const auto bps = number(v);
    // The negated test also rejects NaN. 2,500,000 gives "2.5 Mbps"; 850,400 rounds 850.4 to "850
    // Kbps"; 999,600 rounds to "1000 Kbps".
    if (!bps || !(*bps > 0.0)) return {};
    if (*bps >= 1'000'000.0) return one_decimal(*bps / 1'000'000.0) + " Mbps";
    return std::to_string(static_cast<long long>(std::round(*bps / 1'000.0))) + " Kbps";
}

std::string format_net(const std::optional<nlohmann::json>& v) {
    const auto bytes = number(v);
    if (!bytes) return {};
    // Bytes per second times eight over a million: 1,250,000 gives "10.0 Mb/s".
    return one_decimal(*bytes * 8.0 / 1'000'000.0) + " Mb/s";
}

nlohmann::ordered_json player_stats(MpvHandle& handle) {
    nlohmann::ordered_json out;
    out["resolution"] = format_resolution(get_property(handle, "video-params"));
    out["bitrate"] = format_bitrate(get_property(handle, "video-bitrate"));
    out["net"] = format_net(get_property(handle, "cache-speed"));
    return out;
}

nlohmann::ordered_json player_position(MpvHandle& handle) {
    const auto pos = number(get_property(handle, "time-pos"));
    const auto dur = number(get_property(handle, "duration"));
    nlohmann::ordered_json out;
    out["position"] = pos.value_or(0.0);
    // A missing position reads as 0, and a missing, infinite, NaN or non-positive duration reads
    // as 0 too.
    out["duration"] = (dur && std::isfinite(*dur) && *dur > 0.0) ? *dur : 0.0;
    return out;
}

std::optional<double> json_number_field(const nlohmann::json& value, const std::string& key) {
    if (!value.is_object()) return std::nullopt;
    const auto it = value.find(key);
    if (it == value.end() || !it->is_number()) return std::nullopt;
    return it->get<double>();
}

std::optional<OsdMargins> margins_from_dimensions(const std::optional<nlohmann::json>& dims) {
    if (!dims) return std::nullopt;
    const auto w = json_number_field(*dims, "w");
    const auto h = json_number_field(*dims, "h");
    // Positive width and height are required before dividing; the negated tests also refuse NaN.
    if (!w || !h || !(*w > 0.0) || !(*h > 0.0)) return std::nullopt;
    const auto ml = json_number_field(*dims, "ml");
    const auto mr = json_number_field(*dims, "mr");
    const auto mt = json_number_field(*dims, "mt");
    const auto mb = json_number_field(*dims, "mb");
    if (!ml || !mr || !mt || !mb) return std::nullopt;
    // Margins that leave less than a tenth of the window for the picture
    // are a broken report, not a layout.
    constexpr double k_max_margin_sum = 0.9;
    // Negative margins count as 0. With w 1000, ml 100 and mr 50 the sides are 0.1 and 0.05; ml
    // 500 with mr 400 sums to 0.9 and is refused.
    OsdMargins m{std::max(*ml / *w, 0.0), std::max(*mr / *w, 0.0), std::max(*mt / *h, 0.0), std::max(*mb / *h, 0.0)};
    if (m.left + m.right >= k_max_margin_sum || m.top + m.bottom >= k_max_margin_sum) return std::nullopt;
    return m;
}

std::optional<OsdMargins> osd_margins(MpvHandle& handle) {
    return margins_from_dimensions(get_property(handle, "osd-dimensions"));
}

}  // namespace velora
