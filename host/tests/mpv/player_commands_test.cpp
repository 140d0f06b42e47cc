/*
 * Tests the player queries, their formatting helpers and the player commands as the page invokes
 * them. FakeController takes the receiving end of the handle's command channel on its own thread,
 * answers GetProperty from a script and keeps every other command for inspection. Harness wraps a
 * fresh handle in a PlayerState and runs named commands from player_commands through run_command,
 * capturing the single response. A controller must exist before the calls whose commands it should
 * receive, and it stops and joins its thread when destroyed.
 */
#include "mpv/player_commands.hpp"
#include "mpv/player_queries.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <clocale>
#include <condition_variable>
#include <map>
#include <thread>

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using namespace std::chrono_literals;

namespace {

// A player controller on its own thread that answers property queries as
// scripted and records every other command. A "late" answer is held until
// the test lets it go, so it arrives after the query has given up however
// slowly the machine runs.
class FakeController {
public:
    // value replies with the scripted JSON, and no_value replies with an empty optional. drop
    // destroys the reply unanswered, and late holds it until answer_late. A property missing from
    // the script is treated like drop.
    enum class Mode { value, no_value, drop, late };
    struct Answer {
        Mode mode;
        json value;
    };

    FakeController(velora::MpvHandle& handle, std::map<std::string, Answer> script) : m_script(std::move(script)) {
        auto [tx, rx] = velora::make_channel<velora::MpvCmd>();
        handle.commands = std::move(tx);
        // m_thread is declared last, so the script, lock and flag the loop reads are all
        // constructed before the thread starts.
        m_thread = std::thread([this, r = std::move(rx)]() mutable { loop(r); });
    }
    FakeController(const FakeController&) = delete;
    FakeController& operator=(const FakeController&) = delete;
    // Setting m_stop is enough to end the loop, because recv_for wakes at least every 5 ms. The
    // join then ensures the thread has finished before the fields it reads are destroyed.
    ~FakeController() {
        m_stop = true;
        m_thread.join();
    }

    std::vector<velora::MpvCmd> taken() {
        std::lock_guard l(m_mutex);
        return std::move(m_taken);
    }

    // Waits until `n` commands have arrived; false after minutes, a hang
    // guard rather than a speed check.
    bool wait_taken(std::size_t n) {
        std::unique_lock l(m_mutex);
        return m_changed.wait_for(l, 2min, [&] { return m_taken.size() >= n; });
    }

    // Answers the late queries once `n` are held; false when they never came.
    bool answer_late(std::size_t n) {
        std::vector<std::pair<velora::OneShotSender<std::optional<json>>, json>> held;
        {
            std::unique_lock l(m_mutex);
            if (!m_changed.wait_for(l, 2min, [&] { return m_late.size() >= n; })) return false;
            // The held replies are swapped out under the lock and sent after it is released, so
            // sending never happens while m_mutex is held.
            held.swap(m_late);
        }
        for (auto& [reply, value] : held) reply.send(std::optional<json>(value));
        return true;
    }

private:
    void loop(velora::Receiver<velora::MpvCmd>& rx) {
        while (!m_stop) {
            auto cmd = rx.recv_for(5ms);
            if (!cmd) continue;
            if (auto* q = std::get_if<velora::mpv_cmd::GetProperty>(&*cmd)) {
                const auto it = m_script.find(q->name);
                // continue ends the iteration and destroys cmd together with its reply sender, so
                // the querying side sees the reply closed instead of waiting for a value.
                if (it == m_script.end() || it->second.mode == Mode::drop) continue;  // reply dropped here
                if (it->second.mode == Mode::late) {
                    std::lock_guard l(m_mutex);
                    m_late.emplace_back(std::move(q->reply), it->second.value);
                    m_changed.notify_all();
                    continue;
                }
                // no_value differs from drop: the query receives an answer, but that answer
                // carries nothing.
                q->reply.send(it->second.mode == Mode::no_value ? std::nullopt : std::optional<json>(it->second.value));
            } else {
                std::lock_guard l(m_mutex);
                m_taken.push_back(std::move(*cmd));
                m_changed.notify_all();
            }
        }
    }

    std::map<std::string, Answer> m_script;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<velora::MpvCmd> m_taken;
    std::vector<std::pair<velora::OneShotSender<std::optional<json>>, json>> m_late;
    std::thread m_thread;
};

using Mode = FakeController::Mode;

// With no commands sender, both queries return at once with fallbacks: empty strings for the
// statistics and 0.0 for both times.
TEST(PlayerQueries, WithoutAControllerTheFallbacksComeAtOnce) {
    velora::MpvHandle h("/tmp/s");
    EXPECT_EQ(velora::player_stats(h).dump(), R"({"resolution":"","bitrate":"","net":""})");
    EXPECT_EQ(velora::player_position(h).dump(), R"({"position":0.0,"duration":0.0})");
}

// format_resolution needs an object with integer w and h. It keeps negatives but refuses a
// fraction-typed width or a value beyond the signed 64-bit range. Bitrates of a million or more
// print in Mbps to one decimal, with a tie going to even (1250000 gives 1.2). Zero, negative, text
// or missing bitrates give an empty string.
TEST(PlayerQueries, FormatsTheStatisticsLine) {
    const auto j = [](const char* text) { return std::optional<json>(json::parse(text)); };
    struct Row {
        const char* label;
        std::string got;
        const char* want;
    } rows[] = {
        {"resolution", velora::format_resolution(j(R"({"w":1920,"h":1080})")), "1920x1080"},
        {"fraction-typed width", velora::format_resolution(j(R"({"w":1280.0,"h":720})")), ""},
        {"no height", velora::format_resolution(j(R"({"w":1280})")), ""},
        {"negative kept", velora::format_resolution(j(R"({"w":-5,"h":3})")), "-5x3"},
        {"beyond 64-bit signed", velora::format_resolution(j(R"({"w":18446744073709551615,"h":3})")), ""},
        {"not an object", velora::format_resolution(j("[1920,1080]")), ""},
        {"2.5 Mbps", velora::format_bitrate(j("2500000")), "2.5 Mbps"},
        {"exactly a million", velora::format_bitrate(j("1000000")), "1.0 Mbps"},
        {"tie goes to even", velora::format_bitrate(j("1250000")), "1.2 Mbps"},
        {"just below a million", velora::format_bitrate(j("999499")), "999 Kbps"},
        {"rounds up to 1000 Kbps", velora::format_bitrate(j("999600")), "1000 Kbps"},
        {"half away from zero", velora::format_bitrate(j("850500")), "851 Kbps"},
        {"850 Kbps", velora::format_bitrate(j("850400")), "850 Kbps"},
        {"tiny", velora::format_bitrate(j("400")), "0 Kbps"},
        {"zero bitrate", velora::format_bitrate(j("0")), ""},
        {"negative bitrate", velora::format_bitrate(j("-1")), ""},
        {"text bitrate", velora::format_bitrate(j(R"("2500000")")), ""},
        {"missing bitrate", velora::format_bitrate(std::nullopt), ""},
        {"network", velora::format_net(j("1250000")), "10.0 Mb/s"},
        {"zero network", velora::format_net(j("0")), "0.0 Mb/s"},
        {"missing network", velora::format_net(std::nullopt), ""},
    };
    // Below a million, a bitrate prints in whole Kbps with halves rounded away from zero (850500
    // gives 851). 999600 stays in Kbps as 1000 because the unit is chosen from the raw value.
    // format_net turns bytes into megabits: 1250000 × 8 / 1000000 = 10.0, and zero is shown rather
    // than blanked.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(r.got, r.want);
    }
}

// Failed EXPECTs do not return early, so the locale is always set back to C at the end, and later
// tests run unaffected.
TEST(PlayerQueries, NumbersIgnoreTheProcessLocale) {
    // GTK sets the user's locale; a German one writes "2,5" with printf.
    const char* german = std::setlocale(LC_ALL, "de_DE.UTF-8");
    if (german == nullptr) german = std::setlocale(LC_ALL, "de_DE");
    if (german == nullptr) GTEST_SKIP() << "no German locale on this machine";
    EXPECT_EQ(velora::format_bitrate(json(2500000)), "2.5 Mbps");
    EXPECT_EQ(velora::format_net(json(1250000)), "10.0 Mb/s");
    std::setlocale(LC_ALL, "C");
}

// no_value blanks the resolution, and drop blanks net. late makes time-pos give up, so position
// falls back to 0.0, and the negative duration is replaced by 0.0. The final stats call shows the
// late answer leaves the channel usable.
TEST(PlayerQueries, AControllersAnswersFailuresAndLatenessAreFoldedIn) {
    velora::MpvHandle h("/tmp/s");
    FakeController c(h, {
                            {"video-params", {Mode::no_value, nullptr}},
                            {"video-bitrate", {Mode::value, 2500000}},
                            {"cache-speed", {Mode::drop, nullptr}},
                            {"time-pos", {Mode::late, 12.5}},
                            {"duration", {Mode::value, -3}},
                        });
    EXPECT_EQ(velora::player_stats(h).dump(), R"({"resolution":"","bitrate":"2.5 Mbps","net":""})");
    EXPECT_EQ(velora::player_position(h).dump(), R"({"position":0.0,"duration":0.0})");
    // The position query gave up before its answer came; answering now
    // reaches nobody and harms nothing.
    EXPECT_TRUE(c.answer_late(1));
    EXPECT_EQ(velora::player_stats(h).dump(), R"({"resolution":"","bitrate":"2.5 Mbps","net":""})");
}

// Position passes through even when negative, and the integer duration 3600 comes back as the
// double 3600.0.
TEST(PlayerQueries, PositionPassesNegativeTimesAndPositiveDurations) {
    velora::MpvHandle h("/tmp/s");
    FakeController c(h, {{"time-pos", {Mode::value, -1.5}}, {"duration", {Mode::value, 3600}}});
    EXPECT_EQ(velora::player_position(h).dump(), R"({"position":-1.5,"duration":3600.0})");
}

// Each margin is divided by its axis length, and a pair is kept only if its sum stays below 0.9 of
// that axis. For example, 440 + 450 = 890 of 1000 passes, while 225 + 225 of 500 fails. A zero
// width or height, a missing or text field, or a non-object yields nothing.
TEST(OsdMargins, KeepsOnlyMarginsThatLeaveRoomForThePicture) {
    struct Row {
        const char* dims;
        std::optional<std::array<double, 4>> want;
    } rows[] = {
        {R"({"w":1000,"h":500,"ml":440,"mr":450,"mt":0,"mb":0})", std::array<double, 4>{0.44, 0.45, 0.0, 0.0}},
        {R"({"w":1000,"h":500,"ml":450,"mr":450,"mt":0,"mb":0})", std::nullopt},  // 0.9: the bound is strict
        {R"({"w":1000,"h":500,"ml":0,"mr":0,"mt":225,"mb":225})", std::nullopt},
        {R"({"w":1000.0,"h":500.5,"ml":-10,"mr":100.0,"mt":50,"mb":0})",
         std::array<double, 4>{0.0, 0.1, 50 / 500.5, 0.0}},  // negative counts as 0
        {R"({"w":0,"h":500,"ml":0,"mr":0,"mt":0,"mb":0})", std::nullopt},
        {R"({"w":1000,"h":0,"ml":0,"mr":0,"mt":0,"mb":0})", std::nullopt},
        {R"({"w":1000,"h":500,"ml":0,"mr":0,"mt":0})", std::nullopt},
        {R"({"w":1000,"h":500,"ml":"0","mr":0,"mt":0,"mb":0})", std::nullopt},
        {"[1000,500]", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.dims);
        const auto m = velora::margins_from_dimensions(json::parse(r.dims));
        ASSERT_EQ(m.has_value(), r.want.has_value());
        if (m) {
            EXPECT_DOUBLE_EQ(m->left, (*r.want)[0]);
            EXPECT_DOUBLE_EQ(m->right, (*r.want)[1]);
            EXPECT_DOUBLE_EQ(m->top, (*r.want)[2]);
            EXPECT_DOUBLE_EQ(m->bottom, (*r.want)[3]);
        }
    }
}

// Runs the player's own commands as the program's table runs them.
struct Harness {
    // Every call in one test shares this PlayerState, so rectangle and margin state carry over
    // between calls. Its handle starts without a commands sender.
    std::shared_ptr<velora::PlayerState> state =
        std::make_shared<velora::PlayerState>(std::make_shared<velora::MpvHandle>("/tmp/s"));
    // The Responder records each answer, and every command must answer exactly once. An unknown
    // command or a missing answer yields false with null, so the test can go on and report the
    // failure.
    std::pair<bool, ojson> call(const std::string& cmd, ojson args) {
        std::vector<std::pair<bool, ojson>> got;
        velora::Invocation inv{cmd, std::move(args), "main", true,
                               velora::Responder([&](bool ok, ojson v) { got.emplace_back(ok, v); })};
        const auto* command = velora::find_command(velora::player_commands(), cmd);
        EXPECT_NE(command, nullptr);
        if (command != nullptr) velora::run_command(*command, *state, inv);
        EXPECT_EQ(got.size(), 1U);
        return got.empty() ? std::make_pair(false, ojson()) : got[0];
    }
};

// Volume is clamped to 0 through 100 before posting, so 150 gives 100 and -5 gives 0. Seek and OSC
// mode pass unchanged, and mpv_pause posts TogglePause. The call without paused is refused before
// anything is posted, so eight commands arrive, not nine.
TEST(PlayerCommands, TransportCommandsPostWhatThePageAsked) {
    Harness h;
    FakeController c(*h.state->mpv, {});
    EXPECT_EQ(h.call("mpv_volume", {{"value", 150}}), std::make_pair(true, ojson(true)));
    h.call("mpv_volume", {{"value", -5}});
    h.call("mpv_volume", {{"value", 37.5}});
    h.call("mpv_seek", {{"secs", 10}, {"absolute", true}});
    h.call("mpv_osc", {{"mode", ""}});
    h.call("mpv_set_pause", {{"paused", true}});
    h.call("mpv_pause", ojson::object());
    h.call("mpv_stop", ojson::object());
    const auto refused = h.call("mpv_set_pause", ojson::object());
    EXPECT_EQ(refused.second, "invalid args `paused` for command `mpv_set_pause`: command mpv_set_pause missing required key paused");

    // The controller records commands on its own thread, so the test waits until all eight are
    // recorded before taking them.
    ASSERT_TRUE(c.wait_taken(8));
    std::vector<velora::MpvCmd> got = c.taken();
    ASSERT_EQ(got.size(), 8U);
    EXPECT_EQ(std::get<velora::mpv_cmd::Volume>(got[0]).value, 100.0);
    EXPECT_EQ(std::get<velora::mpv_cmd::Volume>(got[1]).value, 0.0);
    EXPECT_EQ(std::get<velora::mpv_cmd::Volume>(got[2]).value, 37.5);
    EXPECT_EQ(std::get<velora::mpv_cmd::Seek>(got[3]).secs, 10.0);
    EXPECT_TRUE(std::get<velora::mpv_cmd::Seek>(got[3]).absolute);
    EXPECT_EQ(std::get<velora::mpv_cmd::Osc>(got[4]).mode, "");
    EXPECT_TRUE(std::get<velora::mpv_cmd::SetPause>(got[5]).paused);
    EXPECT_TRUE(std::holds_alternative<velora::mpv_cmd::TogglePause>(got[6]));
    EXPECT_TRUE(std::holds_alternative<velora::mpv_cmd::Stop>(got[7]));
}

// Each command still answers successfully, carrying false because nothing could be posted.
TEST(PlayerCommands, WithoutAControllerEveryCommandAnswersFalse) {
    Harness h;
    for (const auto& [cmd, args] : std::vector<std::pair<std::string, ojson>>{
             {"mpv_stop", ojson::object()}, {"mpv_pause", ojson::object()}, {"mpv_set_pause", {{"paused", false}}},
             {"mpv_seek", {{"secs", -10.5}, {"absolute", false}}}, {"mpv_osc", {{"mode", "auto"}}},
             {"mpv_volume", {{"value", 50}}}}) {
        SCOPED_TRACE(cmd);
        EXPECT_EQ(h.call(cmd, args), std::make_pair(true, ojson(false)));
    }
}

// mpv_set_rect stores the rectangle unclamped, and it recomputes margins from osd-dimensions only
// when the rectangle is visible. controls_show with on false does not set them either. The visible
// call gives 100 / 1000 = 0.1 on the left and 50 / 500 = 0.1 at the top.
TEST(PlayerCommands, RectangleAndMarginsAreKept) {
    Harness h;
    FakeController c(*h.state->mpv,
                     {{"osd-dimensions", {Mode::value, json::parse(R"({"w":1000,"h":500,"ml":100,"mr":100,"mt":50,"mb":0})")}}});
    EXPECT_EQ(h.call("mpv_set_rect", {{"fx", 0.1}, {"fy", 0.2}, {"fw", 0.5}, {"fh", 0.4}, {"visible", false}}),
              std::make_pair(true, ojson(nullptr)));
    EXPECT_EQ(h.state->video_rect.get().fw, 0.5);
    EXPECT_EQ(h.state->osd_margins.get().left, 0.0) << "a hidden rectangle leaves the margins alone";
    h.call("controls_show", {{"on", false}});
    EXPECT_EQ(h.state->osd_margins.get().left, 0.0);
    h.call("mpv_set_rect", {{"fx", 2}, {"fy", -1}, {"fw", 0.5}, {"fh", 0.4}, {"visible", true}});
    EXPECT_EQ(h.state->video_rect.get().fx, 2.0) << "stored as received, unclamped";
    EXPECT_DOUBLE_EQ(h.state->osd_margins.get().left, 0.1);
    EXPECT_DOUBLE_EQ(h.state->osd_margins.get().top, 0.1);
}

}  // namespace
