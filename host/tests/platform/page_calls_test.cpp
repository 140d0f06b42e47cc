// The page API's messages as the host reads them: whatever a page sends,
// every message gets one answer and nothing throws (a throw on the main
// thread would end the program).
#include "fake_app.hpp"
#include "platform/page_calls.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using json = nlohmann::ordered_json;
using velora::Invocation;
using velora::Responder;

namespace {

// Accepted messages must carry exactly this text as their key; the comparison is case-sensitive,
// as the refused "RUN-KEY" case shows.
constexpr const char* k_key = "run-key";

// Each case builds its own Page, so the events one send emits and the commands it invokes never
// show up in another case.
struct Page {
    velora::test::FakeApp app;
    std::vector<std::string> invoked;  // the program commands handed on, with their arguments
    Page() { app.app_context = velora::test::test_context(); }

    // Sends one message from the main window's own page; answers every
    // reply it got.
    std::vector<std::pair<bool, json>> send(const std::string& text) {
        // Every responder call is collected, so a test can require exactly one answer and catch
        // both a missing and a doubled reply.
        std::vector<std::pair<bool, json>> got;
        // Only doh_info is taken here; it records the name with its arguments dumped as JSON and
        // resolves "ran". Other names are refused by the handler, and the tests below show them
        // answered by handle_page_message itself.
        const velora::InvokeHandler invoke = [&](Invocation& call) {
            if (call.command != "doh_info") return false;
            invoked.push_back(call.command + " " + call.args.dump());
            call.responder.resolve("ran");
            return true;
        };
        velora::platform::handle_page_message(app, invoke, k_key, "main", true, text,
                                              Responder([&](bool ok, json v) { got.emplace_back(ok, std::move(v)); }));
        return got;
    }

    // Always carries the right key, so only the command and its arguments vary between cases.
    static std::string message(const std::string& cmd, const json& args) {
        return json{{"key", k_key}, {"cmd", cmd}, {"args", args}}.dump();
    }
};

// One JSON value of each kind a page can send, and a missing key.
struct Kind {
    const char* label;
    // nullopt drops the key from the message entirely, which differs from sending JSON null.
    std::optional<json> value;  // none: the key is left out
};
const std::vector<Kind> k_kinds = {
    {"null", json(nullptr)},   {"integer", json(7)},     {"negative", json(-1)},
    {"fraction", json(1.5)},   {"boolean", json(true)},  {"text", json("text")},
    {"list", json::array({1})}, {"object", json{{"a", 1}}}, {"missing", std::nullopt},
};

// One fixed refusal is expected for every text that is not an object holding the exact key string
// and a string command, and no command may run. Arguments nested 65 deep and a text of 100,000
// unmatched brackets must each get that one refusal too.
TEST(PageCalls, MessagesNotFromOurPageApiAreRefused) {
    const std::string deep = std::string(65, '[') + std::string(65, ']');
    const std::vector<std::string> texts = {
        "",
        "not json",
        R"({"key":"run-key","cmd":"doh_info")",  // cut short
        "null",
        "5",
        R"("run-key")",
        "[]",
        R"({"cmd":"doh_info"})",
        R"({"key":null,"cmd":"doh_info"})",
        R"({"key":5,"cmd":"doh_info"})",
        R"({"key":true,"cmd":"doh_info"})",
        R"({"key":["run-key"],"cmd":"doh_info"})",
        R"({"key":{"run-key":1},"cmd":"doh_info"})",
        R"({"key":"other","cmd":"doh_info"})",
        R"({"key":"RUN-KEY","cmd":"doh_info"})",
        R"({"key":"run-key"})",
        R"({"key":"run-key","cmd":null})",
        R"({"key":"run-key","cmd":5})",
        R"({"key":"run-key","cmd":["doh_info"]})",
        R"({"key":"run-key","cmd":{"doh_info":1}})",
        R"({"key":"run-key","cmd":"doh_info","args":)" + deep + "}",
        std::string(100'000, '['),
    };
    for (const auto& text : texts) {
        // The trace is cut to 80 characters so the 100,000-bracket case stays readable.
        SCOPED_TRACE(text.substr(0, 80));
        Page page;
        const auto got = page.send(text);
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0], std::make_pair(false, json("cerere respinsă")));
        EXPECT_TRUE(page.invoked.empty());
    }
}

// Null, numbers, booleans, text, a list or no arguments at all reach doh_info as {}, which the
// recorded "doh_info {}" shows; objects are skipped since they would arrive as sent.
TEST(PageCalls, ArgumentsThatAreNoObjectReachTheCommandAsAnEmptyOne) {
    for (const auto& kind : k_kinds) {
        SCOPED_TRACE(kind.label);
        if (kind.value && kind.value->is_object()) continue;
        Page page;
        json message = {{"key", k_key}, {"cmd", "doh_info"}};
        if (kind.value) message["args"] = *kind.value;
        const auto got = page.send(message.dump());
        ASSERT_EQ(got.size(), 1U);
        EXPECT_EQ(got[0], std::make_pair(true, json("ran")));
        EXPECT_EQ(page.invoked, std::vector<std::string>{"doh_info {}"});
    }
}

// Unknown names get "not found", but an unknown name under the event plugin's prefix is refused as
// not allowed by the ACL; both are single failure answers.
TEST(PageCalls, UnknownNamesAreAnsweredNotFound) {
    Page page;
    EXPECT_EQ(page.send(Page::message("no_such", json::object())),
              (std::vector<std::pair<bool, json>>{{false, "Command no_such not found"}}));
    EXPECT_EQ(page.send(Page::message("plugin:event|nope", json::object())),
              (std::vector<std::pair<bool, json>>{{false, "Command plugin:event|nope not allowed by ACL"}}));
}

// Each checked key of each event command is tried with every kind that does not fit. The error
// starts with a fixed prefix naming key and command, then ends with "missing required key" when
// the key is absent, or names the expected kind otherwise.
TEST(PageCalls, EventCommandsRefuseEveryWrongArgumentType) {
    struct Arg {
        const char* command;
        const char* key;
        const char* expecting;  // the kind this key takes, in the reader's words
        json valid;
    };
    const Arg args[] = {
        {"plugin:event|emit", "event", "a string", "player-state"},
        {"plugin:event|emit_to", "event", "a string", "player-state"},
        {"plugin:event|listen", "event", "a string", "player-state"},
        {"plugin:event|listen", "handler", "u32", 3},
        {"plugin:event|unlisten", "event", "a string", "player-state"},
        {"plugin:event|unlisten", "eventId", "u32", 3},
    };
    for (const auto& arg : args) {
        for (const auto& kind : k_kinds) {
            // A kind fits when it is a string for "a string", or a non-negative integer for "u32":
            // 7 fits, while -1 and 1.5 do not. Fitting kinds are skipped because they would be
            // accepted.
            const bool fits = kind.value && ((std::string_view(arg.expecting) == "a string" && kind.value->is_string()) ||
                                             (std::string_view(arg.expecting) == "u32" && kind.value->is_number_integer() &&
                                              kind.value->get<std::int64_t>() >= 0));
            if (fits) continue;
            SCOPED_TRACE(std::string(arg.command) + " " + arg.key + " " + kind.label);
            // Every other argument is right, so only this one can be refused.
            json a = {{"event", "player-state"}, {"handler", 3}, {"eventId", 3}, {"payload", {{"x", 1}}}};
            // nullopt removes the key, which tests the missing case.
            if (kind.value) a[arg.key] = *kind.value;
            else a.erase(arg.key);
            Page page;
            const auto got = page.send(Page::message(arg.command, a));
            ASSERT_EQ(got.size(), 1U);
            EXPECT_FALSE(got[0].first);
            ASSERT_TRUE(got[0].second.is_string());
            const std::string text = got[0].second.get<std::string>();
            const std::string start = std::string("invalid args `") + arg.key + "` for command `" + arg.command + "`: ";
            EXPECT_TRUE(text.starts_with(start)) << text;
            if (!kind.value) {
                EXPECT_TRUE(text.ends_with(std::string("missing required key ") + arg.key)) << text;
            } else {
                EXPECT_NE(text.find(arg.expecting), std::string::npos) << text;
            }
            EXPECT_TRUE(page.app.emitted.empty()) << "a refused event is not sent";
        }
    }
}

// Both commands pass the payload through unchanged, and a missing payload arrives as null. The
// target is set to the same odd value each time, yet one event is still emitted and the answer is
// (true, null).
TEST(PageCalls, EventsCarryAnyPayloadToEveryWindow) {
    for (const auto& kind : k_kinds) {
        SCOPED_TRACE(kind.label);
        for (const char* command : {"plugin:event|emit", "plugin:event|emit_to"}) {
            json a = {{"event", "player-cmd"}, {"target", kind.value.value_or(json(nullptr))}};
            if (kind.value) a["payload"] = *kind.value;
            Page page;
            EXPECT_EQ(page.send(Page::message(command, a)), (std::vector<std::pair<bool, json>>{{true, nullptr}}));
            ASSERT_EQ(page.app.emitted.size(), 1U);
            EXPECT_EQ(page.app.emitted[0].first, "player-cmd");
            EXPECT_EQ(page.app.emitted[0].second, kind.value.value_or(json(nullptr)));
        }
    }
    Page page;
    // 4294967295 is the largest u32 and comes back as the listen result; 4294967296, one past it,
    // is refused with the u32 message.
    EXPECT_EQ(page.send(Page::message("plugin:event|listen", {{"event", "update://progress"}, {"handler", 4294967295U}})),
              (std::vector<std::pair<bool, json>>{{true, 4294967295U}}));
    const auto too_big = page.send(Page::message("plugin:event|listen", {{"event", "e"}, {"handler", 4294967296U}}));
    ASSERT_EQ(too_big.size(), 1U);
    EXPECT_EQ(too_big[0].second,
              "invalid args `handler` for command `plugin:event|listen`: invalid value: integer `4294967296`, expected u32");
}

// Version and name ignore whatever arguments come with them; is_fullscreen answers from the main
// window's fs flag, set to true just before.
TEST(PageCalls, AppQueriesAnswerTheIdentity) {
    Page page;
    EXPECT_EQ(page.send(Page::message("plugin:app|version", json::object()))[0], std::make_pair(true, json("1.0.29")));
    EXPECT_EQ(page.send(Page::message("plugin:app|name", {{"ignored", json::array()}}))[0],
              std::make_pair(true, json("Velora Player")));
    page.app.main.fs = true;
    EXPECT_EQ(page.send(Page::message("plugin:window|is_fullscreen", json::object()))[0], std::make_pair(true, json(true)));
}

TEST(PageCalls, NestingDepthIsCountedOutsideStringsOnly) {
    // Depth counts brackets and braces outside strings: "[[1]]" is 2 levels, so not deeper than 2,
    // while "[[[1]]]" is 3.
    EXPECT_FALSE(velora::platform::nests_deeper_than("[[1]]", 2));
    EXPECT_TRUE(velora::platform::nests_deeper_than("[[[1]]]", 2));
    // The escaped quote inside the second string does not end it, so the brackets after it are
    // still text and are not counted.
    EXPECT_FALSE(velora::platform::nests_deeper_than(R"(["[[[[", {"a":"{{{\"[["}])", 2));
    EXPECT_TRUE(velora::platform::nests_deeper_than(R"(["\\", [[1]]])", 2));  // an escaped backslash ends no string
}

}  // namespace
