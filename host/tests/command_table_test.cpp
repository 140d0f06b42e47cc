/*
 * Drives the command table through velora::invoke_handler, using a FakeApp and a queue of tasks,
 * and checks which names are handled, how bad arguments are refused, what each window label may
 * do, and that every call is answered once. The Harness builds a CommandEnv whose spawn function
 * only queues work. Harness::call dispatches an Invocation and then drains that queue, so deferred
 * commands have replied before the test reads its Replies. Tests that write files first point
 * XDG_CONFIG_HOME or TMPDIR at a ScratchDir through ScopedEnv. The DoH provider state the tests
 * touch is shared by the whole process.
 */
#include "doh/doh_provider.hpp"
#include "lib/command_table.hpp"
#include "lib/settings_file.hpp"
#include "fake_app.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <deque>

using velora::platform::Invocation;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;
using json = nlohmann::ordered_json;

using velora::test::ExitCalled;
using velora::test::FakeApp;

namespace {

// Records every reply of a call; a correct command replies exactly once.
struct Replies {
    // Holds one (ok, value) pair per answer, in the order the answers arrive; ok is false for a
    // rejection.
    std::vector<std::pair<bool, json>> got;
    // The returned Responder captures this, so the Replies object must outlive the responder and
    // every copy of it.
    velora::platform::Responder responder() {
        return velora::platform::Responder([this](bool ok, json v) { got.emplace_back(ok, std::move(v)); });
    }
};

struct Harness {
    FakeApp app;
    std::deque<std::function<void()>> tasks;
    // env is declared after app and tasks because its initializer binds a reference to app and its
    // spawn lambda pushes into tasks; if the fields were reordered, env would be handed members
    // that are not yet constructed.
    velora::CommandEnv env{app, std::make_shared<velora::AppState>(std::make_shared<velora::MpvHandle>("/tmp/s")),
                           [this](std::function<void()> t) { tasks.push_back(std::move(t)); }};

    // Dispatches one call and runs any task it started; answers whether the
    // name was handled.
    bool call(Replies& r, const std::string& cmd, json args = json::object(), const std::string& label = "main") {
        Invocation inv{cmd, std::move(args), label, true, r.responder()};
        const bool handled = velora::invoke_handler(env, inv);
        // The loop runs until the queue is empty rather than over a snapshot, so a task that
        // queues further work is also run before call returns.
        while (!tasks.empty()) {
            auto t = std::move(tasks.front());
            tasks.pop_front();
            t();
        }
        return handled;
    }
};

// The expected list is compared as a vector, so the immediate commands must appear in table order,
// not just as a set.
TEST(CommandTable, HoldsTheTwentyOneCommandsSixOfThemImmediate) {
    const auto table = velora::command_table();
    EXPECT_EQ(table.size(), 21U);
    std::vector<std::string_view> at_once;
    for (const auto& e : table)
        if (e.runs == velora::Runs::at_once) at_once.push_back(e.name);
    EXPECT_EQ(at_once, (std::vector<std::string_view>{"app_exit", "doh_info", "doh_set", "jurnal_pagina",
                                                      "set_fullscreen", "toggle_fullscreen"}));
}

TEST(CommandTable, NamesMustMatchExactly) {
    Harness h;
    // A trailing space, changed case, the empty name, a framework-style plugin name and a bare
    // prefix all miss, because lookup is exact and case-sensitive.
    for (const char* name : {"doh_info ", "DOH_INFO", "Doh_info", "", "plugin:event|emit", "doh"}) {
        SCOPED_TRACE(name);
        Replies r;
        Invocation inv{name, json::object(), "main", true, r.responder()};
        EXPECT_FALSE(velora::invoke_handler(h.env, inv));
        EXPECT_TRUE(r.got.empty()) << "the framework answers unknown names itself";
        EXPECT_TRUE(h.tasks.empty());
    }
}

TEST(CommandTable, BadArgumentsAreRefusedWithTheReadersText) {
    ScratchDir dir;
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().string());
    Harness h;
    // Setting provider 2 first gives a known value to check after the refusals. The scratch config
    // directory lets the test confirm that no doh.json was written.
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
    // Each refusal still counts as a handled call. It gets exactly one reply, with ok false, whose
    // value is the reader's message naming the argument and the command.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.dump());
        Replies r;
        EXPECT_TRUE(h.call(r, row.cmd, row.args));
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_FALSE(r.got[0].first);
        EXPECT_EQ(r.got[0].second, row.text);
    }
    EXPECT_EQ(velora::CURRENT_DOH_PROVIDER.load(), 2) << "a refused doh_set changes nothing";
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "com.velora.player" / "doh.json"));
}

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
    // The rows run in order against one shared state. Ids 9 and 255 are answered and stored as 1
    // rather than kept at the previous 3. The last row, from "controls", changes neither the
    // provider nor the file and returns the id already in force, 1.
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.id) + " from " + row.label);
        Replies r;
        h.call(r, "doh_set", {{"id", row.id}}, row.label);
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_TRUE(r.got[0].first);
        EXPECT_EQ(r.got[0].second, row.answer);
        // Each accepted call from the main window rewrites the file, so after the "controls" row
        // it still holds the previous row's content.
        EXPECT_EQ(velora::read_whole_file(file), std::optional<std::string>(row.file));
    }
    Replies info;
    // doh_info is answered for "controls" too. It gives the current id beside the list of
    // selectable ids; 0 is absent from that list even though doh_set accepted it above.
    h.call(info, "doh_info", json::object(), "controls");
    EXPECT_EQ(info.got.at(0).second.dump(),
              R"({"provider":1,"providers":[{"id":1,"label":"Cloudflare"},{"id":2,"label":"Google"},{"id":3,"label":"AdGuard"},{"id":4,"label":"Quad9"}]})");
}

TEST(CommandTable, MainOnlyCommandsAreRefusedElsewhere) {
    Harness h;
    for (const char* cmd : {"net_fetch", "update_check", "update_install"}) {
        SCOPED_TRACE(cmd);
        Replies r;
        // Main-only commands are still handled when called elsewhere: the table answers them with
        // k_refused_here instead of leaving the name to the framework.
        EXPECT_TRUE(h.call(r, cmd, {{"url", "http://a/"}}, "controls"));
        ASSERT_EQ(r.got.size(), 1U);
        EXPECT_EQ(r.got[0], std::make_pair(false, json(velora::k_refused_here)));
    }
}

TEST(CommandTable, FullscreenCommandsActOnTheCallingWindow) {
    Harness h;
    Replies r1, r2, r3;
    // Each FakeApp window keeps its own fs value. Toggling from "controls" flips only that window,
    // and the reply carries the new state.
    h.call(r1, "toggle_fullscreen", json::object(), "controls");
    EXPECT_EQ(r1.got.at(0), std::make_pair(true, json(true)));
    EXPECT_EQ(h.app.controls.fs, true);
    EXPECT_EQ(h.app.main.fs, false);
    h.call(r2, "toggle_fullscreen", json::object(), "controls");
    EXPECT_EQ(r2.got.at(0), std::make_pair(true, json(false)));
    h.app.main.fs.reset();  // the question fails: the new state is true
    h.call(r3, "toggle_fullscreen");
    EXPECT_EQ(r3.got.at(0), std::make_pair(true, json(true)));
}

TEST(CommandTable, PageLinesAndExitReachTheLog) {
    ScratchDir dir;
    // The log and the settings land in the same scratch directory: the log as velora-mpv.log under
    // TMPDIR, and the window state under XDG_CONFIG_HOME.
    ScopedEnv tmp("TMPDIR", dir.path().string());
    ScopedEnv cfg("XDG_CONFIG_HOME", dir.path().string());
    Harness h;
    Replies r;
    h.call(r, "jurnal_pagina", {{"mesaj", "pornire: test /live/u/p/1.ts"}});
    EXPECT_EQ(r.got.at(0), std::make_pair(true, json(nullptr)));
    Replies bye;
    // FakeApp reports the exit by throwing ExitCalled, so the call must end in the catch block;
    // reaching FAIL means the call returned normally.
    try {
        h.call(bye, "app_exit", json::object(), "controls");
        FAIL() << "app_exit must end the application";
    } catch (const ExitCalled& e) {
        EXPECT_EQ(e.code, 0);
    }
    // app_exit replies before the exit is raised, so bye holds exactly one answer.
    EXPECT_EQ(bye.got.size(), 1U);
    const auto log = velora::read_whole_file(dir.path() / "velora-mpv.log").value_or("");
    // The page line is logged with the two path segments after /live masked as ***, and it carries
    // the first timestamp, t=0.
    EXPECT_TRUE(log.starts_with("[t=       0] [pagina] pornire: test /live/***/***/1.ts\n[t=")) << log;
    EXPECT_TRUE(log.ends_with("] [destroy] quitting mpv\n")) << log;
    // app_exit saves the main window whichever window asked.
    EXPECT_EQ(velora::read_whole_file(dir.path() / "com.velora.player" / "window-state.json"),
              std::optional<std::string>(R"({"x":10,"y":20,"w":1280,"h":720,"maximized":false,"fullscreen":false})"));
}

// A Responder destroyed without answering sends one rejection by itself. Once a responder has
// answered, further answers are dropped, so resolve followed by reject adds only one pair, for two
// in all.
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
