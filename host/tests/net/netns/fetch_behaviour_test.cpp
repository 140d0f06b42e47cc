// The guarded fetch against real servers: redirects, methods, size and time
// limits, the client cache and many requests at once.
#include "net_support.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <future>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// chain(5) answers with five redirects and then a final page. The first request plus five followed
// hops makes six requests. The outcome's url is the last hop's address, not the one asked for.
TEST(FetchRedirects, FiveRedirectsThenSuccessSendsSixRequests) {
    HttpFixture origin(k_origin, 80, chain(5));
    const auto outcome = guarded_fetch("http://203.0.113.10/hop/0", {}, system_resolvers());
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->status, 200);
    EXPECT_EQ(success(outcome)->body, "end 5");
    EXPECT_EQ(success(outcome)->url, "http://203.0.113.10/hop/5");
    EXPECT_EQ(origin.requests().size(), 6u);
}

// The sixth redirect's response still arrives, which is why the count is six, but it is not
// followed. The call fails with the redirect-limit text, so at most five redirects are ever
// followed.
TEST(FetchRedirects, SixRedirectsFailAfterSixRequests) {
    HttpFixture origin(k_origin, 80, chain(6));
    const auto outcome = guarded_fetch("http://203.0.113.10/hop/0", {}, system_resolvers());
    ASSERT_NE(failure(outcome), nullptr);
    EXPECT_EQ(*failure(outcome), "prea multe redirecturi");
    EXPECT_EQ(origin.requests().size(), 6u);
}

// One redirect case. `repeated` is true when the landing request must carry POST, the body and the
// caller's headers again. When it is false, the landing must be a bare GET.
struct MethodRedirectRow {
    int status;
    std::string location;
    bool repeated;  // method, headers and body sent again
};

TEST(FetchRedirects, PostKeepsItsBodyOnlyThrough307Or308ToTheSameHost) {
    const std::vector<MethodRedirectRow> rows = {
        {302, "http://203.0.113.10/land", false},     {302, "http://203.0.113.20/land", false},
        {301, "/land", false},                        {303, "/land", false},
        {307, "/land", true},                         {308, "http://203.0.113.10/land", true},
        {307, "http://203.0.113.10:8080/land", true}, {307, "http://203.0.113.20/land", false},
        {308, "http://203.0.113.20/land", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::to_string(row.status) + " " + row.location);
        // This one landing handler serves both the port-8080 fixture and the other-host fixture.
        const auto land = [](const HttpRequest&) { return text_reply(200, "landed"); };
        // Only /start redirects. Every other target, including a relative "/land", is answered
        // here as a landing.
        HttpFixture origin(k_origin, 80, [&row](const HttpRequest& r) {
            return r.target == "/start" ? redirect_reply(row.status, row.location) : text_reply(200, "landed");
        });
        // A server sits behind each absolute Location used in the table. Without one, a row would
        // fail to connect instead of showing which method arrived.
        HttpFixture origin_8080(k_origin, 8080, land);
        HttpFixture other(k_other, 80, land);
        FetchOptions options;
        options.method = "POST";
        options.body = R"({"a":1})";
        options.headers = {{"content-type", "application/json"}, {"x-app-key", "k1"}};
        const auto outcome = guarded_fetch("http://203.0.113.10/start", options, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->body, "landed");

        // Landings are gathered from all three servers. Exactly one must exist, wherever the row
        // pointed.
        std::vector<HttpRequest> landings;
        for (auto* f : {&origin, &origin_8080, &other})
            for (const auto& r : f->requests())
                if (r.target == "/land") landings.push_back(r);
        ASSERT_EQ(landings.size(), 1u);
        // The first request always goes to the origin's /start. It checks that the POST and its
        // body went out before any redirect.
        const HttpRequest first = origin.requests().front();
        EXPECT_EQ(first.method, "POST");
        EXPECT_EQ(first.body, R"({"a":1})");
        const HttpRequest& second = landings.front();
        if (row.repeated) {
            EXPECT_EQ(second.method, "POST");
            EXPECT_EQ(second.body, R"({"a":1})");
            EXPECT_EQ(second.header("content-type"), "application/json");
            EXPECT_EQ(second.header("x-app-key"), "k1");
        } else {
            EXPECT_EQ(second.method, "GET");
            EXPECT_EQ(second.body, "");
            EXPECT_EQ(second.header("content-type"), "");
            EXPECT_EQ(second.header("x-app-key"), "");
            // Content-Length must be absent as well, so a dropped body leaves no stale length
            // behind.
            EXPECT_EQ(second.header("content-length"), "");
        }
    }
}

TEST(FetchRedirects, RelativeLocationResolvesAgainstTheCurrentUrl) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) {
        if (r.target == "/a/b/start") return redirect_reply(302, "next?x=1");
        if (r.target == "/a/b/next?x=1") return redirect_reply(302, "/top");
        if (r.target == "/top") return redirect_reply(302, "//203.0.113.20/far");
        // The 404 echoes the target, so a wrongly resolved path shows up in the failure text.
        return text_reply(404, "lost " + r.target);
    });
    HttpFixture other(k_other, 80, [](const HttpRequest&) { return text_reply(200, "far"); });
    const auto outcome = guarded_fetch("http://203.0.113.10/a/b/start", {}, system_resolvers());
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "far");
    EXPECT_EQ(success(outcome)->url, "http://203.0.113.20/far");
    EXPECT_EQ(origin.requests().size(), 3u);
}

// Both an empty Location and a fragment-only one point back at the current URL, query included.
// The fragment is never sent, so the second request's target matches the first.
TEST(FetchRedirects, EmptyOrFragmentLocationIsTheCurrentUrl) {
    for (const std::string location : {"", "#top"}) {
        SCOPED_TRACE("Location \"" + location + "\"");
        std::atomic<int> served{0};
        HttpFixture origin(k_origin, 80, [&](const HttpRequest& r) {
            // The counter makes only the first request redirect. It is atomic because the handler
            // runs on the fixture's threads.
            if (served++ == 0) return redirect_reply(302, location);
            return text_reply(200, "at " + r.target);
        });
        const auto outcome = guarded_fetch("http://203.0.113.10/dir/page?x=1", {}, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->body, "at /dir/page?x=1");
        const auto requests = origin.requests();
        ASSERT_EQ(requests.size(), 2u);
        EXPECT_EQ(requests[1].target, "/dir/page?x=1");
    }
}

// Each response announces 200,000,000 bytes, far above the cap. Neither the HEAD nor the redirect
// fails, because the limit counts bytes received, not the Content-Length header.
TEST(FetchLimits, AnnouncedLengthAloneNeverFailsARedirectOrAHead) {
    // 200,000,000 bytes announced, none sent: the cap counts what arrives.
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) {
        // /move is a redirect with an announced length and an emptied body. /small sends a real
        // body. Every other target, here /huge, announces the large size and sends nothing.
        HttpReply reply = r.target == "/move" ? redirect_reply(302, "/small") : text_reply(200, "");
        if (r.target == "/small") reply.body = "small";
        else reply.announced_length = 200'000'000;
        if (r.target == "/move") reply.body.clear();
        return reply;
    });
    FetchOptions head;
    head.method = "HEAD";
    const auto headed = guarded_fetch("http://203.0.113.10/huge", head, system_resolvers());
    ASSERT_NE(success(headed), nullptr) << describe(headed);
    EXPECT_EQ(success(headed)->status, 200);
    EXPECT_EQ(success(headed)->body, "");

    // The redirect's own inflated length does not stop the hop to /small.
    const auto moved = guarded_fetch("http://203.0.113.10/move", {}, system_resolvers());
    ASSERT_NE(success(moved), nullptr) << describe(moved);
    EXPECT_EQ(success(moved)->body, "small");
    EXPECT_EQ(success(moved)->url, "http://203.0.113.10/small");
}

TEST(FetchRedirects, LocationWithByteAboveAsciiIsFinal) {
    Canaries canaries;
    const std::vector<std::string> locations = {"/caf\xC3\xA9", "http://127.0.0.1/\x7F", "http://127.0.0.1/\x80x"};
    for (const auto& location : locations) {
        SCOPED_TRACE(location);
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) {
            HttpReply r = redirect_reply(302, location);
            r.body = "own body";
            return r;
        });
        const auto outcome = guarded_fetch("http://203.0.113.10/", {}, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->status, 302);
        EXPECT_EQ(success(outcome)->body, "own body");
        EXPECT_EQ(origin.requests().size(), 1u);
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// A 3xx without a Location is a normal final answer, not an error.
TEST(FetchRedirects, ThreeHundredWithoutLocationIsFinal) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(300, "choices"); });
    const auto outcome = guarded_fetch("http://203.0.113.10/", {}, system_resolvers());
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->status, 300);
    EXPECT_EQ(success(outcome)->body, "choices");
}

// The cap is 104,857,600 bytes (100 × 1,048,576). Exactly that much passes; one byte more fails,
// both with a sized body and with a chunked one. The buffer is built once, and each row serves a
// prefix of it.
TEST(FetchLimits, BodyCapAtOneHundredMegabytes) {
    const auto body = std::make_shared<std::string>(104'857'601, 'x');
    struct Row {
        std::size_t size;
        bool chunked;
        bool passes;
    };
    for (const Row row : {Row{104'857'600, false, true}, Row{104'857'601, false, false},
                          Row{104'857'600, true, true}, Row{104'857'601, true, false}}) {
        SCOPED_TRACE(std::to_string(row.size) + (row.chunked ? " chunked" : " sized"));
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) {
            HttpReply r;
            r.body.assign(*body, 0, row.size);
            r.chunked = row.chunked;
            return r;
        });
        FetchOptions options;
        // A long time limit keeps the size rows from being ended by the clock on a slow machine.
        options.timeout_ms = 120'000;
        auto outcome = guarded_fetch("http://203.0.113.10/big", options, system_resolvers());
        if (row.passes) {
            ASSERT_NE(success(outcome), nullptr) << describe(outcome);
            EXPECT_EQ(success(outcome)->body.size(), 104'857'600U);
        } else {
            ASSERT_NE(failure(outcome), nullptr);
            EXPECT_EQ(*failure(outcome), "răspuns prea mare (peste 100 MB) — probabil nu e un playlist");
        }
    }
}

// Both requested values, 0 and 1000, end in the transport's own timeout message.
TEST(FetchLimits, SlowServerFailsWithTheClientsTimeoutText) {
    for (const std::uint64_t requested : {0ULL, 1000ULL}) {
        SCOPED_TRACE(requested);
        // The answer waits until the call has failed, so the client's own
        // limit ends the exchange however slowly this machine runs.
        Latch answered;
        // The handler blocks until the latch opens. `release` is declared after `origin`, so it is
        // destroyed first, opening the latch before the fixture shuts down with a handler still
        // waiting.
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) {
            answered.wait();
            return text_reply(200, "late");
        });
        const OpenOnExit release{answered};
        FetchOptions options;
        options.timeout_ms = requested;
        const auto outcome = guarded_fetch("http://203.0.113.10/slow", options, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr);
        EXPECT_TRUE(failure(outcome)->starts_with("Operation timed out after")) << describe(outcome);
    }
}

// An absent method becomes GET, and other methods are upper-cased. Token characters such as '!'
// and '-' are accepted. Empty methods, blanks, line breaks and separators like '(' are refused
// before any request. The error shows "GET\r\n" for "get\r\n", so upper-casing happens before the
// check.
TEST(FetchMethods, MethodIsUpperCasedAndValidated) {
    Canaries canaries;
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(200, r.method); });
    struct Row {
        std::optional<std::string> method;
        std::string sent;   // what the server sees, or "" when refused
        std::string error;  // the refusal, or ""
    };
    const std::vector<Row> rows = {
        {std::nullopt, "GET", ""},  {"post", "POST", ""},       {"Put", "PUT", ""},
        {"delete", "DELETE", ""},   {"X-CUSTOM!", "X-CUSTOM!", ""},
        {"", "", "metodă invalidă: "}, {"GE T", "", "metodă invalidă: GE T"},
        {"get\r\n", "", "metodă invalidă: GET\r\n"}, {"G(ET", "", "metodă invalidă: G(ET"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.method.value_or("(absent)"));
        // The count taken before each row lets it assert exactly one new request, or none when
        // refused.
        const std::size_t before = origin.requests().size();
        FetchOptions options;
        options.method = row.method;
        const auto outcome = guarded_fetch("http://203.0.113.10/m", options, system_resolvers());
        if (row.error.empty()) {
            ASSERT_NE(success(outcome), nullptr) << describe(outcome);
            ASSERT_EQ(origin.requests().size(), before + 1);
            EXPECT_EQ(origin.requests().back().method, row.sent);
        } else {
            ASSERT_NE(failure(outcome), nullptr);
            EXPECT_EQ(*failure(outcome), row.error);
            EXPECT_EQ(origin.requests().size(), before);
        }
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// Names must be tokens, and values may not hold CR, LF or NUL. A value error names the header, not
// its value. The valid x-app-key beside each bad header shows the whole request is refused.
TEST(FetchHeaders, NamesAndValuesThatWouldSplitTheRequestAreRefusedBeforeAnyConnection) {
    Canaries canaries;
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    struct Row {
        const char* label;
        std::string name;
        std::string value;
        std::string error;
    };
    const std::vector<Row> rows = {
        {"CR LF in the value", "X-A", "v\r\nX-Injected: 1", "valoare de antet invalidă: X-A"},
        {"LF alone", "X-A", "v\nX-Injected: 1", "valoare de antet invalidă: X-A"},
        {"CR alone", "X-A", "v\rX-Injected: 1", "valoare de antet invalidă: X-A"},
        {"NUL", "X-A", std::string("v\0w", 3), "valoare de antet invalidă: X-A"},
        {"empty name", "", "v", "nume de antet invalid: "},
        {"space in the name", "X A", "v", "nume de antet invalid: X A"},
        {"colon in the name", "X:A", "v", "nume de antet invalid: X:A"},
        {"line break in the name", "X\r\nX-Injected", "1", "nume de antet invalid: X\r\nX-Injected"},
        {"letter outside ASCII", "X-\xC3\x84", "v", "nume de antet invalid: X-\xC3\x84"},
        {"separator", "X(A)", "v", "nume de antet invalid: X(A)"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        FetchOptions options;
        options.headers = {{"x-app-key", "k"}, {row.name, row.value}};
        const auto outcome = guarded_fetch("http://203.0.113.10/h", options, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(*failure(outcome), row.error);
    }
    // The origin and the canaries both stay at zero connections across every row, so each refusal
    // happened before connecting.
    EXPECT_EQ(origin.connections(), 0);
    EXPECT_EQ(canaries.connections(), 0);
}

// Empty values arrive once as empty headers. Spaces and tabs inside a value pass through
// unchanged.
TEST(FetchHeaders, EveryGivenHeaderArrivesOnceAndEmptyValuesAsEmptyHeaders) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    FetchOptions options;
    options.method = "POST";
    options.body = "a=1";
    using Header = std::pair<std::string, std::string>;
    options.headers = std::vector<Header>{Header{"content-type", ""}, Header{"X-Empty", ""}, Header{"x-app-key", "k 1\t2"}};
    const auto outcome = guarded_fetch("http://203.0.113.10/h", options, system_resolvers());
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    ASSERT_EQ(origin.requests().size(), 1u);
    const HttpRequest got = origin.requests()[0];
    // An empty value is sent as an empty header, not dropped: the page's
    // empty content type is not replaced by a form type.
    EXPECT_EQ(got.header_count("content-type"), 1);
    EXPECT_EQ(got.header("content-type"), "");
    EXPECT_EQ(got.header_count("x-empty"), 1);
    EXPECT_EQ(got.header("x-empty"), "");
    EXPECT_EQ(got.header("x-app-key"), "k 1\t2");
    EXPECT_EQ(got.header_count("x-injected"), 0);
    EXPECT_EQ(got.body, "a=1");
}

// There are two limits: 100 headers, and 16,384 bytes of names plus values. One header of 8 +
// 16,376 bytes is exactly 16,384. So are 64 headers of 8 + 248 = 256 bytes each. One extra byte in
// either case is refused.
TEST(FetchHeaders, MoreHeadersOrBytesThanTheLimitsAreRefusedBeforeAnyConnection) {
    Canaries canaries;
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    struct Row {
        const char* label;
        std::size_t count;
        std::size_t value_bytes;  // of each header; names are 8 bytes
        std::size_t extra;        // bytes added to the last value
        std::string error;        // empty: sent
    };
    const std::string too_many = "prea multe antete (peste 100)";
    const std::string too_large = "antete prea mari (peste 16 KB în total)";
    const std::vector<Row> rows = {
        {"100 headers", 100, 1, 0, ""},
        {"101 headers", 101, 1, 0, too_many},
        {"200,000 tiny headers", 200'000, 1, 0, too_many},
        {"16,384 bytes in one header", 1, 16'384 - 8, 0, ""},
        {"16,385 bytes in one header", 1, 16'384 - 8, 1, too_large},
        {"16,384 bytes in 64 headers", 64, 256 - 8, 0, ""},
        {"16,385 bytes in 64 headers", 64, 256 - 8, 1, too_large},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const std::size_t before = origin.requests().size();
        auto headers = numbered_headers(row.count, row.value_bytes);
        // `extra` pushes the total exactly one byte past the limit by growing only the last value.
        headers.back().second.append(row.extra, 'w');
        FetchOptions options;
        options.headers = headers;
        const auto outcome = guarded_fetch("http://203.0.113.10/many", options, system_resolvers());
        if (!row.error.empty()) {
            ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
            EXPECT_EQ(*failure(outcome), row.error);
            EXPECT_EQ(origin.requests().size(), before);
            continue;
        }
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        ASSERT_EQ(origin.requests().size(), before + 1);
        // Every header within the limits arrives, in the caller's order.
        const HttpRequest got = origin.requests().back();
        // Only the numbered X- headers are compared, so headers the transport adds itself do not
        // disturb the order check.
        std::vector<std::pair<std::string, std::string>> numbered;
        for (const auto& h : got.headers)
            if (h.first.starts_with("X-")) numbered.push_back(h);
        EXPECT_EQ(numbered, headers);
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// With an internal host and an empty method, the host refusal is the reported error. The method
// error would otherwise name the empty method.
TEST(FetchMethods, InternalHostRefusalWinsOverABadMethod) {
    FetchOptions options;
    options.method = "";
    const auto outcome = guarded_fetch("http://localhost/", options, system_resolvers());
    ASSERT_NE(failure(outcome), nullptr);
    EXPECT_EQ(*failure(outcome), "host intern respins de garda anti-SSRF: localhost");
}

// Expected serialisation: scheme and host are lower-cased, the default port is dropped, an empty
// path becomes "/", IPv6 hex is lower-cased and dot segments are removed. Path case is kept.
TEST(FetchUrls, FinalUrlIsTheParsersSerialisation) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    HttpFixture origin6(k_origin6, 80, [](const HttpRequest&) { return text_reply(200, "ok6"); });
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"HTTP://203.0.113.10", "http://203.0.113.10/"},
        {"http://203.0.113.10:80/a?b=1", "http://203.0.113.10/a?b=1"},
        {"http://ORIGIN.Velora.TEST/Path", "http://origin.velora.test/Path"},
        {"http://[2001:DB8::10]/", "http://[2001:db8::10]/"},
        {"http://203.0.113.10/a/../b", "http://203.0.113.10/b"},
    };
    for (const auto& [given, final_url] : rows) {
        SCOPED_TRACE(given);
        const auto outcome = guarded_fetch(given, {}, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->url, final_url);
    }
}

// Non-http schemes are refused by name. A URL without a base fails in the parser with the parser's
// own text.
TEST(FetchUrls, RefusedSchemesAndMissingHosts) {
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"ftp://203.0.113.10/", "schemă respinsă: ftp"},
        {"file:///etc/passwd", "schemă respinsă: file"},
        {"/relative", "URL invalid: relative URL without a base"},
    };
    for (const auto& [url, message] : rows) {
        SCOPED_TRACE(url);
        const auto outcome = guarded_fetch(url, {}, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr);
        EXPECT_EQ(*failure(outcome), message);
    }
}

// The cache holds at most 32 clients. When a new key arrives while it is full, it is emptied and
// only the new client kept. From an empty cache, calls 0–31 grow it to 32, and call 32 sees 32
// before and 1 after.
TEST(FetchClientCache, PurgedWhenTheThirtyThirdKeyArrives) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    std::size_t purges = 0;
    for (std::uint64_t i = 0; i < 40; ++i) {
        const std::size_t before = client_cache_size();
        FetchOptions options;
        // Forty distinct keys guarantee at least one purge, whatever earlier tests left in the
        // cache.
        options.timeout_ms = 50'000 + i;  // the limit is part of the key: each call a new key
        ASSERT_NE(success(guarded_fetch("http://203.0.113.10/", options, system_resolvers())), nullptr);
        const std::size_t after = client_cache_size();
        SCOPED_TRACE(i);
        ASSERT_LE(after, 32u);
        if (before >= 32) {
            EXPECT_EQ(after, 1u);
            ++purges;
        } else {
            EXPECT_EQ(after, before + 1);
        }
    }
    EXPECT_GE(purges, 1u);
    // The same key again is a hit: nothing grows.
    const std::size_t settled = client_cache_size();
    FetchOptions options;
    // 50,039 is the last loop's key, inserted most recently and so still cached.
    options.timeout_ms = 50'039;
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/", options, system_resolvers())), nullptr);
    EXPECT_EQ(client_cache_size(), settled);
}

TEST(FetchConcurrency, SixtyFourHeldRequestsAllSucceed) {
    // Every request is held until a second one is being served beside it:
    // calls that ran one after the other would never get there.
    std::mutex m;
    std::condition_variable cv;
    int arrived = 0;
    bool side_by_side = false;
    // Each handler counts its arrival and wakes any handler waiting. It then waits for a second
    // arrival, and the predicate form survives spurious wake-ups.
    HttpFixture origin(k_origin, 80, [&](const HttpRequest& r) {
        std::unique_lock l(m);
        ++arrived;
        cv.notify_all();
        // Minutes: a guard, never a timing expectation.
        if (cv.wait_for(l, std::chrono::minutes(2), [&] { return arrived >= 2; })) side_by_side = true;
        return text_reply(200, r.target);
    });
    std::vector<std::future<FetchOutcome>> calls;
    for (int i = 0; i < 64; ++i)
        calls.push_back(std::async(std::launch::async, [i] {
            FetchOptions options;
            options.timeout_ms = 120'000;
            return guarded_fetch("http://203.0.113.10/n/" + std::to_string(i), options, system_resolvers());
        }));
    for (int i = 0; i < 64; ++i) {
        SCOPED_TRACE(i);
        // A deadlock guard only: minutes, never a timing expectation.
        ASSERT_EQ(calls[static_cast<std::size_t>(i)].wait_for(std::chrono::minutes(3)), std::future_status::ready);
        const auto outcome = calls[static_cast<std::size_t>(i)].get();
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        // Each body echoes its target, so a response handed to the wrong caller would fail here.
        EXPECT_EQ(success(outcome)->body, "/n/" + std::to_string(i));
    }
    EXPECT_EQ(origin.requests().size(), 64u);
    // The lock is needed because server threads write `side_by_side`.
    std::lock_guard l(m);
    EXPECT_TRUE(side_by_side);
}

}  // namespace
}  // namespace velora::test
