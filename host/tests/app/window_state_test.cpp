/*
 * Tests window-state.json handling. parse_window_state accepts either an object with the six keys
 * in any order, extra keys allowed, or an array of exactly six values. Coordinates must be plain
 * integers within int32, sizes within uint32, and flags booleans. format_window_state writes the
 * compact object that parse reads back. state_to_save combines live window queries with the state
 * saved before. save_window_state and load_window_state go through the configuration directory
 * chosen by XDG_CONFIG_HOME or HOME.
 */
#include "app/window_state.hpp"
#include "base/settings_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

using velora::platform::WindowPosition;
using velora::platform::WindowSize;
using velora::WindowState;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;

namespace {

struct ParseRow {
    const char* text;
    std::optional<WindowState> state;
};

// Only plain integer spellings are read: -0, 1e2 and 1.5 are all refused, as are a repeated key, a
// missing key, a leading byte-order mark and any text after the value. Spaces and a CRLF around
// the value are allowed.
const ParseRow k_parse_rows[] = {
    // accepted
    {R"({"x":-1200,"y":35,"w":2560,"h":1440,"maximized":false,"fullscreen":false})",
     WindowState{-1200, 35, 2560, 1440, false, false}},
    {R"({"fullscreen":true,"h":720,"maximized":false,"w":1280,"y":20,"x":10,"extra":{"a":[1]}})",
     WindowState{10, 20, 1280, 720, false, true}},
    {"[10,20,1280,720,false,true]", WindowState{10, 20, 1280, 720, false, true}},
    {R"({"x":-2147483648,"y":2147483647,"w":4294967295,"h":0,"maximized":true,"fullscreen":true})",
     WindowState{INT32_MIN, INT32_MAX, UINT32_MAX, 0, true, true}},  // limits, just inside
    {" {\"x\":1,\"y\":2,\"w\":3,\"h\":4,\"maximized\":false,\"fullscreen\":false}\r\n", WindowState{1, 2, 3, 4, false, false}},
    // rejected
    {R"({"x":1,"y":2,"w":3,"h":4,"maximized":false})", std::nullopt},  // no fullscreen
    {R"({"x":1,"x":1,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":1,"y":2,"w":-5,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":1.5,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":1e2,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":-0,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":2147483648,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},  // just outside
    {R"({"x":1,"y":2,"w":4294967296,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":1,"y":2,"w":3,"h":4,"maximized":0,"fullscreen":false})", std::nullopt},
    {R"({"x":null,"y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {R"({"x":"1","y":2,"w":3,"h":4,"maximized":false,"fullscreen":false})", std::nullopt},
    {"[10,20,1280,720,false]", std::nullopt},
    {"[10,20,1280,720,false,true,1]", std::nullopt},
    {"[10,20,1280,720,false,true] x", std::nullopt},
    {"\xEF\xBB\xBF[10,20,1280,720,false,true]", std::nullopt},
    {"[10,20,1280,720,false,true,\"\xFF\"]", std::nullopt},
    {"", std::nullopt},
    {"true", std::nullopt},
};

TEST(WindowStateFile, ReadsOnlyWellFormedGeometry) {
    for (const auto& r : k_parse_rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(velora::parse_window_state(r.text), r.state);
    }
}

// A default WindowState writes as 100,100,1600,900 with both flags false. The edge values survive
// a format and parse round trip.
TEST(WindowStateFile, WritesTheCompactObjectByteForByte) {
    EXPECT_EQ(velora::format_window_state({-1200, 35, 2560, 1440, false, false}),
              R"({"x":-1200,"y":35,"w":2560,"h":1440,"maximized":false,"fullscreen":false})");
    EXPECT_EQ(velora::format_window_state({}),
              R"({"x":100,"y":100,"w":1600,"h":900,"maximized":false,"fullscreen":false})");
    const WindowState edge{INT32_MIN, 0, UINT32_MAX, 1, true, true};
    EXPECT_EQ(velora::parse_window_state(velora::format_window_state(edge)), edge);
}

// A window whose every answer is scripted; none is a failed query.
struct FakeWindow : velora::platform::WindowQueries {
    std::optional<bool> fs, max;
    std::optional<WindowPosition> pos;
    std::optional<WindowSize> size;
    std::optional<bool> fullscreen() const override { return fs; }
    std::optional<bool> maximized() const override { return max; }
    std::optional<WindowPosition> outer_position() const override { return pos; }
    std::optional<WindowSize> inner_size() const override { return size; }
};

// Builds a window whose four queries all succeed.
FakeWindow live(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h, bool max = false, bool fs = false) {
    FakeWindow f;
    f.fs = fs;
    f.max = max;
    f.pos = WindowPosition{x, y};
    f.size = WindowSize{w, h};
    return f;
}

// When the window is maximized, the rectangle saved before is kept, or 100,100,1600,900 if none
// was saved, and the flags come from the window. A failed position query takes x and y from the
// saved state but keeps the live size. Failed flag queries count as false. When every query fails
// there is nothing to write.
TEST(WindowStateSave, ChoosesWhatToWriteFromTheWindowAndTheFile) {
    const WindowState before{5, 6, 1280, 720, false, false};
    FakeWindow no_position = live(0, 0, 1024, 768);
    no_position.pos.reset();
    FakeWindow flags_fail = live(7, 8, 1100, 700);
    flags_fail.fs.reset();
    flags_fail.max.reset();
    struct Row {
        const char* label;
        FakeWindow window;
        std::optional<WindowState> saved;
        std::optional<WindowState> expected;
    } rows[] = {
        {"normal window", live(-1200, 35, 2560, 1440), before, WindowState{-1200, 35, 2560, 1440, false, false}},
        {"maximized keeps the rectangle saved before", live(0, 0, 3840, 2160, true), before,
         WindowState{5, 6, 1280, 720, true, false}},
        {"maximized with no file before", live(0, 0, 3840, 2160, true), std::nullopt,
         WindowState{100, 100, 1600, 900, true, false}},
        {"maximized and fullscreen", live(0, 0, 3840, 2160, true, true), before, WindowState{5, 6, 1280, 720, true, true}},
        {"position query fails alone", no_position, before, WindowState{5, 6, 1024, 768, false, false}},
        {"flag queries fail: counted as false", flags_fail, before, WindowState{7, 8, 1100, 700, false, false}},
        {"window gone: nothing to write", FakeWindow{}, before, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(velora::state_to_save(r.window, r.saved), r.expected);
    }
}

// The second save has no answers to write, so the geometry saved at close time stays in the file
// byte for byte.
TEST(WindowStateSave, DestroyedWindowLeavesTheCloseTimeGeometryInPlace) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
    velora::save_window_state(live(300, 200, 1280, 720));  // close requested
    velora::save_window_state(FakeWindow{});               // destroyed: the native window is gone
    EXPECT_EQ(velora::load_window_state(), (WindowState{300, 200, 1280, 720, false, false}));
    EXPECT_EQ(velora::read_whole_file(dir.path() / "com.velora.player" / "window-state.json"),
              std::optional<std::string>(R"({"x":300,"y":200,"w":1280,"h":720,"maximized":false,"fullscreen":false})"));
}

// Without an XDG_CONFIG_HOME value, the directory comes from HOME. Under /proc it cannot be
// created, so the save neither throws nor leaves a state to load.
TEST(WindowStateSave, UnusableConfigurationDirectoryDropsTheSave) {
    ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
    ScopedEnv home("HOME", "/proc/self/nonexistent-home");
    // The directory cannot be created under /proc: the save is dropped silently.
    velora::save_window_state(live(1, 2, 3, 4));
    EXPECT_EQ(velora::load_window_state(), std::nullopt);
}

}  // namespace
