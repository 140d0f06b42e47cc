// The velorafetch scheme server end to end: the real guarded fetch behind
// it, fixtures as upstream servers.
#include "base/diagnostic_log.hpp"
#include "doh/doh_provider.hpp"
#include "net/serve.hpp"
#include "net_support.hpp"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

platform::SchemeRequest scheme_request(std::string method, const std::string& target, platform::HeaderList headers = {},
                                       std::string body = {}) {
    return platform::SchemeRequest{std::move(method), "velorafetch://localhost/?u=" + percent_encode(target),
                                   std::move(headers), std::move(body)};
}

std::string header(const platform::SchemeResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "(absent)";
}

std::vector<std::string> header_names(const platform::SchemeResponse& r) {
    std::vector<std::string> names;
    for (const auto& h : r.headers) names.push_back(h.first);
    return names;
}

// The order matters, because header_names results are compared as whole vectors.
const std::vector<std::string> k_cors_names = {"Access-Control-Allow-Origin", "Access-Control-Allow-Methods",
                                               "Access-Control-Allow-Headers"};

std::vector<std::string> with_type(std::vector<std::string> names) {
    names.push_back("content-type");
    return names;
}

TEST(ServeEndToEnd, AnswersWithTheUpstreamStatusBodyAndCorsHeaders) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) {
        if (r.target == "/missing") return text_reply(404, "<html>not here</html>");
        HttpReply reply = text_reply(200, "#EXTM3U\n");
        reply.headers.emplace_back("Content-Type", "audio/x-mpegurl");
        reply.headers.emplace_back("Set-Cookie", "s=1");
        return reply;
    });
    struct Row {
        std::optional<std::string> origin;
        std::string path;
        std::uint16_t status;
        std::string body;
        std::string answer_origin;
    };
    const std::vector<Row> rows = {
        {"velora://localhost", "/list.m3u", 200, "#EXTM3U\n", "velora://localhost"},
        {"http://velora.localhost", "/list.m3u", 200, "#EXTM3U\n", "http://velora.localhost"},
        {"http://evil.example", "/list.m3u", 200, "#EXTM3U\n", "velora://localhost"},
        {std::nullopt, "/missing", 404, "<html>not here</html>", "velora://localhost"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.origin.value_or("(none)") + " " + row.path);
        platform::HeaderList headers;
        if (row.origin) headers.emplace_back("Origin", *row.origin);
        const auto r = serve(scheme_request("GET", std::string("http://203.0.113.10") + row.path, headers));
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.body, row.body);
        // Exactly four names, so the upstream Set-Cookie is not passed on, and the upstream
        // audio/x-mpegurl type is replaced by text/plain.
        EXPECT_EQ(header_names(r), with_type(k_cors_names));
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), row.answer_origin);
        EXPECT_EQ(header(r, "Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(header(r, "Access-Control-Allow-Headers"), "content-type, x-app-key, x-app-proto");
        EXPECT_EQ(header(r, "content-type"), "text/plain; charset=utf-8");
    }
}

TEST(ServeEndToEnd, PreflightIsAnsweredWithoutFetching) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "fetched"); });
    // The preflight is answered with 204 whether or not `u` is present, and carries only the three
    // CORS headers, with no content-type.
    for (const std::string uri : {"velorafetch://localhost/?u=http%3A%2F%2F203.0.113.10%2F", "velorafetch://localhost/"}) {
        SCOPED_TRACE(uri);
        const auto r = serve(platform::SchemeRequest{"OPTIONS", uri, {{"Origin", "http://velora.localhost"}}, ""});
        EXPECT_EQ(r.status, 204);
        EXPECT_EQ(r.body, "");
        EXPECT_EQ(header_names(r), k_cors_names);
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "http://velora.localhost");
    }
    EXPECT_EQ(origin.connections(), 0);
    // The diagnostic log, kept in the namespace's own /tmp, records the preflight's method, its
    // empty body, the origin asked for and the origin answered.
    EXPECT_NE(read_log().find("[punte] OPTIONS corp=0B origine cerută=http://velora.localhost răspuns=http://velora.localhost"),
              std::string::npos);
}

TEST(ServeEndToEnd, RefusalsAnswer599WithTheGuardsText) {
    Canaries canaries;
    // Answers /go with a redirect to loopback port 8080, where a canary listens; the row for /go
    // expects the redirect target to be refused with the same guard text as a direct request.
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return redirect_reply(302, "http://127.0.0.1:8080/"); });
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"http://127.0.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
        {"http://localhost:8080/admin", "host intern respins de garda anti-SSRF: localhost"},
        {"http://[::1]/", "host intern respins de garda anti-SSRF: [::1]"},
        {"http://rebind.velora.test/", "rebind.velora.test rezolvă într-o adresă privată"},
        {"http://203.0.113.10/go", "host intern respins de garda anti-SSRF: 127.0.0.1"},
        {"ftp://203.0.113.10/", "schemă respinsă: ftp"},
    };
    set_doh_provider(0);
    for (const auto& [target, message] : rows) {
        SCOPED_TRACE(target);
        const auto r = serve(scheme_request("GET", target));
        EXPECT_EQ(r.status, 599);
        EXPECT_EQ(r.body, message);
        EXPECT_EQ(header_names(r), with_type(k_cors_names));
        EXPECT_EQ(header(r, "content-type"), "text/plain; charset=utf-8");
    }
    set_doh_provider(1);
    // A request without `u` is also answered with 599, before any fetch is made.
    const auto missing = serve(platform::SchemeRequest{"GET", "velorafetch://localhost/?t=5", {}, ""});
    EXPECT_EQ(missing.status, 599);
    EXPECT_EQ(missing.body, "lipseste parametrul u");
    EXPECT_EQ(canaries.connections(), 0);
}

TEST(ServeEndToEnd, PostCarriesBodyAndOnlyTheThreePageHeaders) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(201, r.method + " " + r.body); });
    // Only content-type, x-app-key and x-app-proto may be forwarded, matched whatever their letter
    // case; credentials, cookies and the page's Origin must not reach the upstream.
    const platform::HeaderList headers = {{"Origin", "http://velora.localhost"},
                                          {"Content-Type", "application/json"},
                                          {"X-App-Key", "key-123"},
                                          {"x-app-proto", "2"},
                                          {"Authorization", "Bearer secret"},
                                          {"Accept", "text/html"},
                                          {"Cookie", "c=1"}};
    const auto r = serve(scheme_request("POST", "http://203.0.113.10/player_api.php", headers, R"({"user":"u"})"));
    EXPECT_EQ(r.status, 201);
    EXPECT_EQ(r.body, R"(POST {"user":"u"})");
    ASSERT_EQ(origin.requests().size(), 1u);
    const HttpRequest seen = origin.requests()[0];
    EXPECT_EQ(seen.header("content-type"), "application/json");
    EXPECT_EQ(seen.header("x-app-key"), "key-123");
    EXPECT_EQ(seen.header("x-app-proto"), "2");
    for (const char* dropped : {"authorization", "cookie", "origin"}) EXPECT_EQ(seen.header(dropped), "") << dropped;
    // Accept may be sent by the client, but never with the page's own value.
    EXPECT_NE(seen.header("accept"), "text/html");
}

TEST(ServeEndToEnd, TargetWithReservedCharactersArrivesIntact) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(200, r.target); });
    // Because the whole target is percent-encoded into `u`, its '&', '=' and '+' survive intact;
    // the '#' ends the target, so the loopback URL after it is never requested and the upstream
    // sees only "/p?x=".
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"http://203.0.113.10/get.php?username=a&password=b=c&type=m3u_plus", "/get.php?username=a&password=b=c&type=m3u_plus"},
        {"http://203.0.113.10/q?x=1+2&y=%2B", "/q?x=1+2&y=%2B"},
        {"http://203.0.113.10/p?x=#a&u=http://127.0.0.1/", "/p?x="},
    };
    for (const auto& [target, seen] : rows) {
        SCOPED_TRACE(target);
        const auto r = serve(scheme_request("GET", target));
        EXPECT_EQ(r.status, 200);
        EXPECT_EQ(r.body, seen);
    }
    // Spaces reach the server encoded; the query may carry them as "+" or
    // "%20", both of which a server reads back as the same space.
    const auto spaced = serve(scheme_request("GET", "http://203.0.113.10/a b/c?d=e f&g=h#frag"));
    EXPECT_EQ(spaced.status, 200);
    EXPECT_TRUE(spaced.body.starts_with("/a%20b/c?")) << spaced.body;
    EXPECT_EQ(form_decode(spaced.body.substr(spaced.body.find('?') + 1)), "d=e f&g=h");
    // Unencoded, a plus sign in the query is a space.
    const auto plus = serve(platform::SchemeRequest{"GET", "velorafetch://localhost/?u=http://203.0.113.10/a+b", {}, ""});
    EXPECT_EQ(plus.body, "/a%20b");
}

TEST(ServeEndToEnd, UpstreamStatusTheWebviewCannotCarryBecomes599) {
    struct Row {
        int upstream;
        std::uint16_t answered;
    };
    // Statuses up to 599 pass through unchanged; anything above is answered as 599 with a message
    // naming the upstream's status, e.g. 600 gives 599 and "…: 600".
    for (const Row row : {Row{200, 200}, Row{599, 599}, Row{600, 599}, Row{999, 599}}) {
        SCOPED_TRACE(row.upstream);
        // The handler captures `row` by reference; this is sound only because the fixture is
        // destroyed at the end of the same iteration.
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) { return text_reply(row.upstream, "upstream"); });
        const auto r = serve(scheme_request("GET", "http://203.0.113.10/"));
        EXPECT_EQ(r.status, row.answered);
        EXPECT_EQ(header_names(r), with_type(k_cors_names));
        if (row.upstream > 599)
            EXPECT_EQ(r.body, "stare HTTP neacceptată de la server: " + std::to_string(row.upstream));
        else
            EXPECT_EQ(r.body, "upstream");
    }
}

}  // namespace
}  // namespace velora::test
