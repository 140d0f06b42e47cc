/*
 * Tests the network side the page reaches. stream_allowed decides what the external player may
 * open. The set_allowed_host, net_fetch and mpv_play commands are run through the same command
 * table the program uses. Name resolution comes from two lambdas per row, one giving
 * DNS-over-HTTPS answers and one giving system resolver answers, so each row fixes exactly which
 * addresses a name yields. Tests that change the allowed host reset it, since it is shared between
 * tests.
 */
#include "net/address_guard.hpp"
#include "net/net_commands.hpp"

#include <gtest/gtest.h>

using json = nlohmann::ordered_json;

namespace {

// The first function returns the given DoH answer for any name, where nullopt means no DoH answer.
// The second returns the given system addresses for any name and port. Both capture by value, so
// each row owns its answers.
velora::FetchResolvers resolvers(std::optional<std::vector<velora::Ipv4Address>> doh, std::vector<velora::IpAddress> system) {
    return velora::FetchResolvers{[doh](std::string_view) { return doh; },
                                  [system](std::string_view, std::uint16_t) { return system; }};
}

constexpr velora::Ipv4Address k_public{203, 0, 113, 10};
constexpr velora::Ipv4Address k_private{10, 0, 0, 1};

// stream_allowed returns whether the URL may be played and writes into posted the normalized URL
// it tested. The scheme and host are lower-cased and a backslash becomes a slash, so the host seen
// in the backslash row is tv.example. Any denied resolved address refuses the whole name, and no
// address at all refuses too. The allowed host is accepted even when both resolvers answer
// private.
TEST(StreamGuard, DecidesWhatThePlayerMayOpen) {
    velora::set_allowed_host(std::string_view("Panel.Example"));
    struct Row {
        const char* label;
        const char* url;
        velora::FetchResolvers r;
        bool allowed;
        const char* posted;
    } rows[] = {
        {"public name", "http://tv.example/live/u/p/1.ts", resolvers(std::vector{k_public}, {}), true,
         "http://tv.example/live/u/p/1.ts"},
        {"capital scheme", "HTTPS://tv.example/a", resolvers(std::vector{k_public}, {}), true, "https://tv.example/a"},
        {"rtmp", "rtmp://tv.example/app", resolvers(std::vector{k_public}, {}), true, nullptr},
        {"ftp refused", "ftp://tv.example/a", resolvers(std::vector{k_public}, {}), false, nullptr},
        {"file refused", "file:///etc/passwd", resolvers(std::nullopt, {}), false, nullptr},
        {"localhost", "http://localhost/a", resolvers(std::nullopt, {}), false, nullptr},
        {"dot local", "http://box.local/a", resolvers(std::nullopt, {}), false, nullptr},
        {"IPv6 loopback", "http://[::1]/a", resolvers(std::nullopt, {}), false, nullptr},
        {"hex loopback", "http://0x7f.1/a", resolvers(std::nullopt, {}), false, nullptr},
        {"multicast group", "http://239.1.1.1:1234/", resolvers(std::nullopt, {}), false, nullptr},
        {"multicast as one number", "rtsp://4009820417/", resolvers(std::nullopt, {}), false, nullptr},
        {"reserved block", "http://240.0.0.1/", resolvers(std::nullopt, {}), false, nullptr},
        {"name resolving to multicast", "http://group.example/", resolvers(std::vector{velora::Ipv4Address{224, 0, 0, 1}}, {}),
         false, nullptr},
        {"IPv4-compatible", "http://[::203.0.113.10]/", resolvers(std::nullopt, {}), false, nullptr},
        {"documentation range", "http://192.0.2.10/", resolvers(std::nullopt, {}), true, nullptr},
        {"DoH: one public, one private", "http://mixed.example/", resolvers(std::vector{k_public, k_private}, {}), false, nullptr},
        {"system: private", "http://lan.example/", resolvers(std::nullopt, {k_private}), false, nullptr},
        // Nothing resolves: no address to test, so nothing to open.
        {"unresolvable", "http://nowhere.example/", resolvers(std::nullopt, {}), false, nullptr},
        {"allowed host, any case, no lookup", "http://PANEL.example/live/u/p/1.ts", resolvers(std::vector{k_private}, {k_private}),
         true, "http://panel.example/live/u/p/1.ts"},
        // The posted text is what was tested: "\" is "/" here as in the page.
        {"backslash trick", "http://tv.example\\@127.0.0.1/", resolvers(std::vector{k_public}, {}), true,
         "http://tv.example/@127.0.0.1/"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::string posted;
        EXPECT_EQ(velora::stream_allowed(r.url, r.r, posted), r.allowed);
        // Rows with nullptr leave posted unchecked; only the listed rows pin its text.
        if (r.posted != nullptr) {
            EXPECT_EQ(posted, r.posted);
        }
    }
    // Clears the exemption set at the start so later tests do not inherit it.
    velora::set_allowed_host(std::nullopt);
}

// Runs the network commands as the program's table runs them.
struct Harness {
    velora::MpvHandle player{"/tmp/s"};
    // Looks the command up with find_command in net_commands and runs it with run_command. A
    // Responder records every answer, and exactly one answer per call is expected. A missing
    // command or missing answer yields (false, null), so the test fails without crashing.
    std::pair<bool, json> call(const std::string& cmd, json args, const std::string& label = "main") {
        std::vector<std::pair<bool, json>> got;
        // The label is the calling window; the window checks in the commands read it, and it
        // defaults to main.
        velora::Invocation inv{cmd, std::move(args), label, true,
                               velora::Responder([&](bool ok, json v) { got.emplace_back(ok, v); })};
        const auto* command = velora::find_command(velora::net_commands(), cmd);
        EXPECT_NE(command, nullptr);
        if (command != nullptr) velora::run_command(*command, player, inv);
        EXPECT_EQ(got.size(), 1U);
        return got.empty() ? std::make_pair(false, json()) : got[0];
    }
};

// Only the main window may change the exemption. From controls the call fails and the stored host
// stays. A missing key, null or blank text each clear it, while a number as host fails the call.
TEST(NetCommands, AllowedHostIsSetOnlyFromTheMainWindow) {
    Harness h;
    EXPECT_EQ(h.call("set_allowed_host", {{"host", "  Example.COM \n"}}), std::make_pair(true, json(nullptr)));
    EXPECT_EQ(velora::allowed_host(), "example.com");
    EXPECT_EQ(h.call("set_allowed_host", {{"host", "other.example"}}, "controls"), std::make_pair(false, json(nullptr)));
    EXPECT_EQ(velora::allowed_host(), "example.com");
    for (const json& clear : {json::object(), json{{"host", nullptr}}, json{{"host", "   "}}}) {
        SCOPED_TRACE(clear.dump());
        velora::set_allowed_host(std::string_view("x.example"));
        h.call("set_allowed_host", clear);
        EXPECT_EQ(velora::allowed_host(), std::nullopt);
    }
    const auto bad = h.call("set_allowed_host", {{"host", 5}});
    EXPECT_FALSE(bad.first);
}

// Each row must fail with one exact error text: a scheme or guard refusal, an option parsing error
// naming the expected struct and field types, the window refusal, or a missing url. The third row
// is still refused as internal even with an allow_host option and an invalid method.
TEST(NetCommands, NetFetchReadsItsOptionsAndRefusesOtherWindows) {
    Harness h;
    struct Row {
        json args;
        const char* label;
        const char* text;
    } rows[] = {
        {{{"url", "ftp://a.example/"}}, "main", "schemă respinsă: ftp"},
        {{{"url", "http://localhost/"}, {"options", nullptr}}, "main", "host intern respins de garda anti-SSRF: localhost"},
        {{{"url", "http://localhost/"}, {"options", {{"method", "GE T"}, {"allow_host", "localhost"}}}}, "main",
         "host intern respins de garda anti-SSRF: localhost"},
        {{{"url", "http://a.example/"}, {"options", json::array({nullptr, nullptr, nullptr, nullptr})}}, "main",
         "invalid args `options` for command `net_fetch`: invalid length 4, expected struct FetchOptions with 5 elements"},
        {{{"url", "http://a.example/"}, {"options", "GET"}}, "main",
         "invalid args `options` for command `net_fetch`: invalid type: string \"GET\", expected struct FetchOptions"},
        {{{"url", "http://a.example/"}, {"options", {{"timeout_ms", -1}}}}, "main",
         "invalid args `options` for command `net_fetch`: invalid value: integer `-1`, expected u64"},
        {{{"url", "http://203.0.113.10/"}}, "controls", "comandă indisponibilă din această fereastră"},
        {json::object(), "main", "invalid args `url` for command `net_fetch`: command net_fetch missing required key url"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.args.dump());
        EXPECT_EQ(h.call("net_fetch", r.args, r.label), std::make_pair(false, json(r.text)));
    }
}

// mpv_play answers the call successfully with false when the URL is refused, whether local or with
// a wrong scheme, and live may be null. Without a url the call itself fails.
TEST(NetCommands, MpvPlayLogsAndAnswersFalseWithoutAPlayer) {
    Harness h;
    EXPECT_EQ(h.call("mpv_play", {{"url", "http://localhost/live/u/p/1.ts"}, {"live", true}}), std::make_pair(true, json(false)));
    EXPECT_EQ(h.call("mpv_play", {{"url", "ftp://a/"}, {"live", nullptr}}), std::make_pair(true, json(false)));
    EXPECT_FALSE(h.call("mpv_play", {{"live", true}}).first);
}

}  // namespace
