/*
 * Tests the command table through invoke_handler. Each test builds a Harness around a FakeApp and
 * sends one Invocation named for a window label. The Harness runs any task the command queued
 * before returning, so the Replies it recorded can be checked at once. The cases cover the table's
 * size and which entries run at once, exact name matching, the reader's refusal texts for every
 * argument, main-only commands, fullscreen per window, the page log and app_exit, and failure
 * answers from the update commands.
 */
#include "app/command_table.hpp"
#include "base/settings_file.hpp"
#include "doh/doh_provider.hpp"
#include "fake_app.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <set>

using velora::Invocation;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;
using json = nlohmann::ordered_json;

using velora::test::ExitCalled;
using velora::test::FakeApp;

namespace {

// Records every reply of a call; a correct command replies exactly once.
struct Replies {
    // Each entry is the (ok, value) pair the responder received, in order. The tests check the
    // count to prove that exactly one reply was sent.
    std::vector<std::pair<bool, json>> got;
    // The callback captures this, so the Replies object must outlive every responder it hands out,
    // including one dropped without an answer.
    velora::Responder responder() {
        return velora::Responder([this](bool ok, json v) { got.emplace_back(ok, std::move(v)); });
    }
};

// One fake application and one command environment per test. The spawner given to CommandEnv only
// queues the task, so nothing runs on another thread and call decides when queued work runs.
struct Harness {
    FakeApp app;
    // Tasks started by a command wait here in arrival order until call drains them.
    std::deque<std::function<void()>> tasks;
    velora::CommandEnv env{app, std::make_shared<velora::AppState>(std::make_shared<velora::MpvHandle>("/tmp/s")),
                           [this](std::function<void()> t) { tasks.push_back(std::move(t)); }};

    // Dispatches one call and runs any task it started; answers whether the
    // name was handled.
    bool call(Replies& r, const std::string& cmd, json args = json::object(), const std::string& label = "main") {
        // The label names the calling window. Commands limited to the main window compare it, and
        // the fullscreen commands pick their window by it.
        Invocation inv{cmd, std::move(args), label, true, r.responder()};
        const bool handled = velora::invoke_handler(env, inv);
        // The loop drains until the queue is empty, so a task that queues another is also run
        // before call returns. Every reply is therefore in r when the test reads it.
        while (!tasks.empty()) {
            auto t = std::move(tasks.front());
            tasks.pop_front();
            t();
        }
        return handled;
    }
};

// Six of the 21 entries are Runs::at_once, listed in table order. Reordering those entries or
// changing their Runs value makes the vector comparison fail.
TEST(CommandTable, HoldsTheTwentyOneCommandsSixOfThemImmediate) {
    const auto table = velora::command_table();
    EXPECT_EQ(table.size(), 21U);
    std::vector<std::string_view> at_once;
    for (const auto& e : table)
        if (e.runs == velora::Runs::at_once) at_once.push_back(e.name);
    EXPECT_EQ(at_once, (std::vector<std::string_view>{"app_exit", "doh_info", "doh_set", "jurnal_pagina",
                                                      "set_fullscreen", "toggle_fullscreen"}));
}

// Names with a trailing space or another letter case, an empty name, a framework-style name and a
// bare prefix are all unknown. invoke_handler returns false without replying or queueing anything.
TEST(CommandTable, NamesMustMatchExactly) {
    Harness h;
    for (const char* name : {"doh_info ", "DOH_INFO", "Doh_info", "", "plugin:event|emit", "doh"}) {
        SCOPED_TRACE(name);
        Replies r;
        Invocation inv{name, json::object(), "main", true, r.responder()};
        EXPECT_FALSE(velora::invoke_handler(h.env, inv));
        EXPECT_TRUE(r.got.empty()) << "the framework answers unknown names itself";
        EXPECT_TRUE(h.tasks.empty());
    }
}

// Each row must yield one failed reply whose text is "invalid args `key` for command `name`: "
// followed by the reader's own message. For example, {"id": 256} gives "invalid value: integer
// `256`, expected u8".
TEST(CommandTable, BadArgumentsAreRefusedWithTheReadersText) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
    Harness h;
    // A known provider in force lets the end of the test show that no refused doh_set changed it.
    velora::set_doh_provider(2);
    struct Row {
        const char* cmd;
        json args;
        const char* text;
    } rows[] = {
        {"doh_set", json::object(), "invalid args `id` for command `doh_set`: command doh_set missing required key id"},
        {"doh_set", {{"id", 256}}, "invalid args `id` for command `doh_set`: invalid value: integer `256`, expected u8"},
        {"doh_set", {{"id", -1}}, "invalid args `id` for command `doh_set`: invalid value: integer `-1`, expected u8"},
        {"doh_set", {{"id", 1.5}}, "invalid args `id` for command `doh_set`: invalid type: floating point `1.5`, expected u8"},
        {"doh_set", {{"id", "1"}}, "invalid args `id` for command `doh_set`: invalid type: string \"1\", expected u8"},
        {"jurnal_pagina", {{"mesaj", 5}}, "invalid args `mesaj` for command `jurnal_pagina`: invalid type: integer `5`, expected a string"},
        {"set_fullscreen", {{"on", nullptr}}, "invalid args `on` for command `set_fullscreen`: invalid type: null, expected a boolean"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        Replies r;
        EXPECT_TRUE(h.call(r, row.cmd, row.args));
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_FALSE(r.got[0].first);
        EXPECT_EQ(r.got[0].second, row.text);
    }
    // Neither the provider in memory nor doh.json under XDG_CONFIG_HOME may change when the
    // argument is refused.
    EXPECT_EQ(velora::CURRENT_DOH_PROVIDER.load(), 2) << "a refused doh_set changes nothing";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.velora.player" / "doh.json"));
}

// What each argument of the program's commands takes, as the reader names it.
enum class Takes { string, boolean, number, byte, fetch_options };

// One argument of one command. A command with several arguments has one row per key.
struct ArgumentRow {
    const char* command;
    const char* key;
    Takes takes;
    bool may_be_absent;  // a missing key and null mean "not given"
};

// Every argument of the 21 commands; the other nine take none.
const ArgumentRow k_arguments[] = {
    {"mpv_play", "url", Takes::string, false},         {"mpv_play", "live", Takes::boolean, true},
    {"mpv_set_pause", "paused", Takes::boolean, false}, {"mpv_seek", "secs", Takes::number, false},
    {"mpv_seek", "absolute", Takes::boolean, false},    {"mpv_osc", "mode", Takes::string, false},
    {"mpv_volume", "value", Takes::number, false},      {"mpv_set_rect", "fx", Takes::number, false},
    {"mpv_set_rect", "fy", Takes::number, false},       {"mpv_set_rect", "fw", Takes::number, false},
    {"mpv_set_rect", "fh", Takes::number, false},       {"mpv_set_rect", "visible", Takes::boolean, false},
    {"controls_show", "on", Takes::boolean, false},     {"net_fetch", "url", Takes::string, false},
    {"net_fetch", "options", Takes::fetch_options, true}, {"set_allowed_host", "host", Takes::string, true},
    {"doh_set", "id", Takes::byte, false},              {"jurnal_pagina", "mesaj", Takes::string, false},
    {"set_fullscreen", "on", Takes::boolean, false},
};

// A value of the right type for each argument kind.
json valid_value(Takes t) {
    // Each value passes fits for its own kind. Filling a command's other arguments with these
    // values therefore leaves only the argument under test to be refused. The value 0.5 is a
    // number but not a byte, and 1 fits the byte kind.
    switch (t) {
    case Takes::string: return "http://203.0.113.10/";
    case Takes::boolean: return true;
    case Takes::number: return 0.5;
    case Takes::byte: return 1;
    case Takes::fetch_options: return json::object();
    }
    return nullptr;
}

// Mirrors what the reader accepts for each kind. Values that fit are skipped as wrong-type cases.
bool fits(Takes t, const json& v) {
    switch (t) {
    case Takes::string: return v.is_string();
    case Takes::boolean: return v.is_boolean();
    case Takes::number: return v.is_number();
    // A byte takes only integers from 0 to 255. So 7 fits both number and byte, while -1, 300 and
    // 1.5 fit number but are wrong for byte.
    case Takes::byte: return v.is_number_integer() && v.get<std::int64_t>() >= 0 && v.get<std::int64_t>() <= 255;
    case Takes::fetch_options: return v.is_object();
    }
    return false;
}

// For every argument and every kind that does not fit, the test sends otherwise valid arguments
// from both windows and expects one refusal with the reader's prefix. The covered set proves that
// all 21 commands were sent somewhere in this test.
TEST(CommandTable, EveryArgumentRefusesEveryWrongTypeWithTheReadersText) {
    struct Kind {
        const char* label;
        std::optional<json> value;  // none: the key is left out
    };
    // The kinds span every JSON type plus values just outside the byte range, so each argument
    // meets several kinds that do not fit.
    const Kind kinds[] = {
        {"null", json(nullptr)},      {"integer", json(7)},          {"negative", json(-1)},
        {"too large", json(300)},     {"fraction", json(1.5)},       {"boolean", json(false)},
        {"text", json("text")},       {"empty list", json::array()}, {"list", json::array({1, "a"})},
        {"object", json{{"a", 1}}},   {"missing", std::nullopt},
    };
    ScratchDir dir;
    ScopedEnv cfg("XDG_CONFIG_HOME", dir.path().string());
    // TMPDIR also points at the scratch directory, so any log line a command writes stays out of
    // the real temporary directory.
    ScopedEnv tmp("TMPDIR", dir.path().string());
    std::set<std::string> covered;
    for (const auto& arg : k_arguments) {
        covered.insert(arg.command);
        for (const auto& kind : kinds) {
            // A null value and a missing key both count as not given. For mpv_play, a null url is
            // tested as a refusal, but a null live is skipped because live may be absent.
            const bool not_given = !kind.value || kind.value->is_null();
            if (kind.value && fits(arg.takes, *kind.value)) continue;
            if (not_given && arg.may_be_absent) continue;
            SCOPED_TRACE(std::string(arg.command) + " " + arg.key + " " + kind.label);
            // Every other argument is right, so only this one can be refused
            // and no body runs.
            json args = json::object();
            // Every key of the same command gets a fitting value first; the tested key is then
            // overwritten or erased.
            for (const auto& other : k_arguments)
                if (std::string_view(other.command) == arg.command) args[other.key] = valid_value(other.takes);
            if (kind.value) args[arg.key] = *kind.value;
            else args.erase(arg.key);
            // net_fetch is main-only, yet from controls it still expects the "invalid args" text.
            // Its arguments are therefore read before the calling window is checked.
            for (const char* window : {"main", "controls"}) {
                Harness h;
                Replies r;
                EXPECT_TRUE(h.call(r, arg.command, args, window));
                ASSERT_EQ(r.got.size(), 1U);
                EXPECT_FALSE(r.got[0].first);
                ASSERT_TRUE(r.got[0].second.is_string()) << r.got[0].second.dump();
                const std::string text = r.got[0].second.get<std::string>();
                EXPECT_TRUE(text.starts_with(std::string("invalid args `") + arg.key + "` for command `" + arg.command + "`: "))
                    << text;
                if (!kind.value) {
                    EXPECT_TRUE(text.ends_with(std::string("missing required key ") + arg.key)) << text;
                }
                // No body ran, so no event was emitted.
                EXPECT_TRUE(h.app.emitted.empty());
            }
        }
    }
    // The commands without arguments ignore keys of any type they are given.
    for (const char* command : {"mpv_stop", "mpv_pause", "mpv_stats", "mpv_position", "doh_info", "toggle_fullscreen"}) {
        covered.insert(command);
        SCOPED_TRACE(command);
        json args = json::object();
        // The kind labels serve as key names, so one object carries a value of every type at once.
        // The missing kind has no value and is left out.
        for (const auto& kind : kinds)
            if (kind.value) args[kind.label] = *kind.value;
        Harness h;
        Replies r;
        EXPECT_TRUE(h.call(r, command, args));
        ASSERT_EQ(r.got.size(), 1U);
        // Each command must still succeed despite the unexpected keys, even when called from the
        // main window.
        EXPECT_TRUE(r.got[0].first) << r.got[0].second.dump();
    }
    // update_check, update_install and app_exit reach the network or end the
    // process; from another window they are refused before looking at anything.
    for (const char* command : {"update_check", "update_install"}) {
        covered.insert(command);
        Harness h;
        Replies r;
        EXPECT_TRUE(h.call(r, command, {{"x", json::array()}}, "controls"));
        // Using at(0) makes a missing reply throw instead of reading past the end.
        EXPECT_EQ(r.got.at(0), std::make_pair(false, json(velora::k_refused_here)));
    }
    // app_exit ends the call by exception, so it is counted here and exercised in its own test.
    covered.insert("app_exit");  // PageLinesAndExitReachTheLog
    // The set deduplicates commands with several arguments, so its size equals the table size only
    // if every name was sent.
    EXPECT_EQ(covered.size(), velora::command_table().size()) << "every command of the table is sent";
}

// The rows run in order on one harness, and each builds on the previous state. Ids 0 and 3 are
// stored as given, while 9 and 255 fit a byte but are answered and stored as 1. From controls, id
// 4 changes nothing, and the answer is the id already in force, 1.
TEST(CommandTable, DohSetValidatesFromMainAndOnlyReportsFromOtherWindows) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
    Harness h;
    const auto file = dir.path() / "com.velora.player" / "doh.json";
    struct Row {
        int id;
        const char* label;
        int answer;
        const char* file;
    } rows[] = {
        {0, "main", 0, R"({"provider":0})"},      {3, "main", 3, R"({"provider":3})"},
        {9, "main", 1, R"({"provider":1})"},      {255, "main", 1, R"({"provider":1})"},
        {4, "controls", 1, R"({"provider":1})"},  // nothing changes, the id in force comes back
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " from " + row.label);
        Replies r;
        // The handled flag is not checked here; only the reply and the file matter.
        h.call(r, "doh_set", {{"id", row.id}}, row.label);
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_TRUE(r.got[0].first);
        EXPECT_EQ(r.got[0].second, row.answer);
        // The file is reread after every row. The controls row finds it exactly as the 255 row
        // left it.
        EXPECT_EQ(velora::read_whole_file(file), std::optional<std::string>(row.file));
    }
    Replies info;
    // doh_info answers even from controls: the provider in force, then the four providers in id
    // order.
    h.call(info, "doh_info", json::object(), "controls");
    EXPECT_EQ(info.got.at(0).second.dump(),
              R"({"provider":1,"providers":[{"id":1,"label":"Cloudflare"},{"id":2,"label":"Google"},{"id":3,"label":"AdGuard"},{"id":4,"label":"Quad9"}]})");
}

TEST(CommandTable, MainOnlyCommandsAreRefusedElsewhere) {
    Harness h;
    for (const char* cmd : {"net_fetch", "update_check", "update_install"}) {
        SCOPED_TRACE(cmd);
        Replies r;
        // Only url is given. net_fetch's options may be absent, so the calling window is the only
        // thing wrong with these calls.
        EXPECT_TRUE(h.call(r, cmd, {{"url", "http://a/"}}, "controls"));
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_EQ(r.got[0], std::make_pair(false, json(velora::k_refused_here)));
    }
}

// Each toggle flips only the calling window's fullscreen state and answers the new state. The main
// window stays false while controls goes from false to true and back.
TEST(CommandTable, FullscreenCommandsActOnTheCallingWindow) {
    Harness h;
    Replies r1, r2, r3;
    h.call(r1, "toggle_fullscreen", json::object(), "controls");
    EXPECT_EQ(r1.got.at(0), std::make_pair(true, json(true)));
    EXPECT_EQ(h.app.controls.fs, true);
    EXPECT_EQ(h.app.main.fs, false);
    h.call(r2, "toggle_fullscreen", json::object(), "controls");
    EXPECT_EQ(r2.got.at(0), std::make_pair(true, json(false)));
    // With the main window's fullscreen query failing, the toggle treats the current state as
    // false and answers true.
    h.app.main.fs.reset();  // the question fails: the new state is true
    h.call(r3, "toggle_fullscreen");
    EXPECT_EQ(r3.got.at(0), std::make_pair(true, json(true)));
}

TEST(CommandTable, PageLinesAndExitReachTheLog) {
    ScratchDir dir;
    ScopedEnv tmp("TMPDIR", dir.path().string());
    ScopedEnv cfg("XDG_CONFIG_HOME", dir.path().string());
    Harness h;
    Replies r;
    h.call(r, "jurnal_pagina", {{"mesaj", "pornire: test /live/u/p/1.ts"}});
    EXPECT_EQ(r.got.at(0), std::make_pair(true, json(nullptr)));
    Replies bye;
    // The fake application reports the exit by throwing ExitCalled, so reaching the FAIL line
    // means app_exit did not exit.
    try {
        h.call(bye, "app_exit", json::object(), "controls");
        FAIL() << "app_exit must end the application";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    // One reply is recorded even though the call ended by exception.
    EXPECT_EQ(bye.got.size(), 1U);
    const auto log = velora::read_whole_file(dir.path() / "velora-mpv.log").value_or("");
    // The first line has the time padded to eight characters. The two path segments after /live/
    // are masked before writing. The log then ends with app_exit's quitting line.
    EXPECT_TRUE(log.starts_with("[t=       0] [pagina] pornire: test /live/***/***/1.ts\n[t=")) << log;
    EXPECT_TRUE(log.ends_with("] [destroy] quitting mpv\n")) << log;
    // app_exit saves the main window whichever window asked.
    EXPECT_EQ(velora::read_whole_file(dir.path() / "com.velora.player" / "window-state.json"),
              std::optional<std::string>(R"({"x":10,"y":20,"w":1280,"h":720,"maximized":false,"fullscreen":false})"));
}

// Whatever line breaks the message holds, the file must contain exactly one newline, no carriage
// return, and still end with a newline. This holds even for a message made only of breaks.
TEST(CommandTable, APageLineWithLineBreaksStaysOneLineAndCannotForgeAHostLine) {
    struct Row {
        const char* label;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"LF", "a\n[t=       1] [destroy] quitting mpv"},
        {"CR LF", "a\r\n[t=       1] [destroy] quitting mpv"},
        {"CR alone", "a\r[t=       1] [destroy] quitting mpv"},
        {"trailing LF", "a\n"},
        {"only line breaks", "\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // Each row gets a fresh scratch directory, so the log holds only that row's single line.
        ScratchDir dir;
        ScopedEnv tmp("TMPDIR", dir.path().string());
        Harness h;
        Replies r;
        h.call(r, "jurnal_pagina", {{"mesaj", row.message}});
        const auto log = velora::read_whole_file(dir.path() / "velora-mpv.log").value_or("");
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(log.find('\r'), std::string::npos) << log;
        EXPECT_TRUE(log.ends_with("\n")) << log;
        EXPECT_NE(log.find("] [pagina] "), std::string::npos) << log;
    }
}

TEST(CommandTable, ABodyThatThrowsAnswersAFailureInsteadOfEndingTheProgram) {
    // The fake application has no context: the update commands' first
    // step throws, as a library call deep inside a command can.
    for (const char* command : {"update_check", "update_install"}) {
        SCOPED_TRACE(command);
        Harness h;
        Replies r;
        EXPECT_TRUE(h.call(r, command));
        ASSERT_EQ(r.got.size(), 1U);
        // The failure text is the fixed prefix followed by the exception's message. The command
        // still answers once instead of ending the test process.
        EXPECT_EQ(r.got[0], std::make_pair(false, json("comanda a eșuat: no application context in this test")));
    }
}

TEST(CommandTable, ABuildWithoutAFeedAndKeyAnswersThatUpdatesAreNotConfigured) {
    for (const char* command : {"update_check", "update_install"}) {
        SCOPED_TRACE(command);
        Harness h;
        // A context with both update settings empty makes both commands answer with
        // k_updates_not_configured's text.
        h.app.app_context = velora::test::test_context({"", ""});
        Replies r;
        EXPECT_TRUE(h.call(r, command));
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_EQ(r.got[0], std::make_pair(false, json("updates are not configured in this build")));
    }
}

// A responder dropped without an answer still produces one failed reply. After resolve, the later
// reject adds nothing, so the count goes from 1 to 2 rather than 3.
TEST(Responder, ADroppedCallIsStillAnsweredOnce) {
    Replies r;
    { auto responder = r.responder(); }
    ASSERT_EQ(r.got.size(), 1U);
    EXPECT_FALSE(r.got[0].first);
    auto responder = r.responder();
    responder.resolve(1);
    responder.reject("again");
    EXPECT_EQ(r.got.size(), 2U);
}

}  // namespace
