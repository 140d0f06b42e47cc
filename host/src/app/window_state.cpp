/*
 * Converts the main window's geometry between WindowState and window-state.json, and decides what
 * a save writes. Loading reads the file and parses it strictly, from an object of six keys or from
 * an array of six values. Saving first loads the previous state, lets state_to_save lay the
 * window's live answers over it, and replaces the file with the compact object only when the
 * window answered something. Both entry points do nothing when no config path is known.
 */
#include "app/window_state.hpp"

#include "base/paths.hpp"
#include "base/settings_file.hpp"
#include "base/strict_json.hpp"

#include <array>
#include <limits>

namespace velora {
namespace {

// The bounds are held in 64 bits so integer_in can refuse an out-of-range value before any
// narrowing cast below.
constexpr std::int64_t k_i32_min = std::numeric_limits<std::int32_t>::min();
constexpr std::int64_t k_i32_max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t k_u32_max = std::numeric_limits<std::uint32_t>::max();

// Fields come in the order x, y, w, h, maximized, fullscreen. A null pointer, such as a key
// unique_member did not yield, refuses the whole state.
std::optional<WindowState> from_fields(const std::array<const json::Value*, 6>& f) {
    for (const auto* v : f)
        if (v == nullptr) return std::nullopt;
    const auto x = f[0]->integer_in(k_i32_min, k_i32_max);
    const auto y = f[1]->integer_in(k_i32_min, k_i32_max);
    // Zero passes here; a size no screen could hold is left to the geometry check made before the
    // window opens.
    const auto w = f[2]->integer_in(0, k_u32_max);
    const auto h = f[3]->integer_in(0, k_u32_max);
    if (!x || !y || !w || !h) return std::nullopt;
    // The flags must be JSON booleans, so 0, 1 or "true" refuse the state.
    if (f[4]->kind != json::Value::Kind::boolean || f[5]->kind != json::Value::Kind::boolean) return std::nullopt;
    return WindowState{static_cast<std::int32_t>(*x), static_cast<std::int32_t>(*y), static_cast<std::uint32_t>(*w),
                       static_cast<std::uint32_t>(*h),  f[4]->boolean,                f[5]->boolean};
}

}  // namespace

std::optional<WindowState> parse_window_state(std::string_view text) {
    const auto doc = json::parse_strict(text);
    if (!doc) return std::nullopt;
    // The array form is positional: [10,20,800,600,false,true] gives x 10, y 20, w 800, h 600, not
    // maximized, fullscreen.
    if (doc->kind == json::Value::Kind::array) {
        if (doc->items.size() != 6) return std::nullopt;
        const auto& i = doc->items;
        return from_fields({&i[0], &i[1], &i[2], &i[3], &i[4], &i[5]});
    }
    if (doc->kind != json::Value::Kind::object) return std::nullopt;
    return from_fields({doc->unique_member("x"), doc->unique_member("y"), doc->unique_member("w"),
                        doc->unique_member("h"), doc->unique_member("maximized"), doc->unique_member("fullscreen")});
}

std::string format_window_state(const WindowState& s) {
    // flag returns a C string, and the concatenation still builds a std::string because its left
    // side already is one.
    auto flag = [](bool b) { return b ? "true" : "false"; };
    return "{\"x\":" + std::to_string(s.x) + ",\"y\":" + std::to_string(s.y) + ",\"w\":" + std::to_string(s.w) +
           ",\"h\":" + std::to_string(s.h) + ",\"maximized\":" + flag(s.maximized) +
           ",\"fullscreen\":" + flag(s.fullscreen) + "}";
}

std::optional<std::filesystem::path> window_state_path() { return config_file_path("window-state.json"); }

std::optional<WindowState> load_window_state(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    if (!text) return std::nullopt;
    return parse_window_state(*text);
}

std::optional<WindowState> load_window_state() {
    const auto path = window_state_path();
    if (!path) return std::nullopt;
    return load_window_state(*path);
}

std::optional<WindowState> state_to_save(const platform::WindowQueries& window,
                                         const std::optional<WindowState>& saved) {
    const auto fullscreen = window.fullscreen();
    const auto maximized = window.maximized();
    const auto position = window.outer_position();
    const auto size = window.inner_size();
    if (!fullscreen && !maximized && !position && !size) return std::nullopt;

    // Fallbacks come from the last saved geometry first, so a query that
    // fails on its own (the position under Wayland) loses nothing.
    const WindowState base = saved.value_or(WindowState{});
    WindowState out = base;
    // A flag query that fails reads as false, so the stored rectangle is then taken from position
    // and size.
    out.fullscreen = fullscreen.value_or(false);
    out.maximized = maximized.value_or(false);
    // A maximized or fullscreen window's rectangle is not the one to restore
    // into afterwards: keep the one saved before.
    if (!out.fullscreen && !out.maximized) {
        if (position) {
            out.x = position->x;
            out.y = position->y;
        }
        if (size) {
            out.w = size->w;
            out.h = size->h;
        }
    }
    return out;
}

void save_window_state(const platform::WindowQueries& window, const std::filesystem::path& path) {
    // The previous file supplies the fallbacks. When it is missing or unreadable, the WindowState
    // defaults (100, 100, 1600×900) fill the gaps.
    const auto state = state_to_save(window, load_window_state(path));
    if (!state) return;
    replace_file_atomically(path, format_window_state(*state));
}

void save_window_state(const platform::WindowQueries& window) {
    const auto path = window_state_path();
    if (!path) return;
    save_window_state(window, *path);
}

}  // namespace velora
