#include "base/settings_file.hpp"
#include "net/serve.hpp"
#include "test_support.hpp"

#include "platform/worker_pool.hpp"

#include <gtest/gtest.h>

#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>

using velora::FetchOptions;
using velora::FetchOutcome;
using velora::platform::SchemeRequest;
using velora::platform::SchemeResponse;

namespace {

// Records what serve asked for and answers as told.
struct FakeFetch {
    FetchOutcome answer = velora::FetchResult{"http://up/", 200, "body"};
    std::vector<std::pair<std::string, FetchOptions>> calls;
    velora::FetchFunction fn() {
        return [this](std::string_view url, const FetchOptions& o) {
            calls.emplace_back(std::string(url), o);
            return answer;
        };
    }
};

SchemeRequest get(std::string uri, velora::platform::HeaderList headers = {}) {
    return SchemeRequest{"GET", std::move(uri), std::move(headers), ""};
}

std::string header(const SchemeResponse& r, std::string_view name) {
    for (const auto& [n, v] : r.headers)
        if (n == name) return v;
    return "<none>";
}

TEST(ProxyQuery, DecodesTheTargetAndTheTimeLimit) {
    struct Row {
        const char* query;
        std::optional<std::string> target;
        std::optional<std::uint64_t> timeout;
    } rows[] = {
        {"u=http%3A%2F%2Fa.test%2Fp%3Fx%3D1%26y%3D2%23f", "http://a.test/p?x=1&y=2#f", std::nullopt},
        {"u=a+b%20c", "a b c", std::nullopt},  // an unencoded plus is a space
        {"u=%2B%3D%26", "+=&", std::nullopt},
        {"u=first&u=second", "second", std::nullopt},
        {"u=x&t=15000", "x", 15000},
        {"u=x&t=%2B15000", "x", 15000},
        {"u=x&t=15000&t=abc", "x", std::nullopt},  // an invalid last t cancels the first
        {"u=x&t=", "x", std::nullopt},
        {"u=x&t=-5", "x", std::nullopt},
        {"u=x&t=18446744073709551616", "x", std::nullopt},  // beyond 64 bits
        {"u=x&t=18446744073709551615", "x", 18446744073709551615ULL},
        {"&&u&", "", std::nullopt},  // a key without '=' has an empty value
        {"U=x", std::nullopt, std::nullopt},
        {"u=%FF%FE", "\xEF\xBF\xBD\xEF\xBF\xBD", std::nullopt},
        {"u=%zz", "%zz", std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.query);
        const auto q = velora::read_proxy_query(r.query);
        EXPECT_EQ(q.target, r.target);
        EXPECT_EQ(q.timeout_ms, r.timeout);
    }
}

TEST(Serve, ChoosesTheAnswerOriginAndLogsEveryRequest) {
    velora::test::ScratchDir dir;
    velora::test::ScopedEnv tmp("TMPDIR", dir.path().string());
    struct Row {
        std::optional<std::string> origin;
        const char* answered;
        const char* logged;
    } rows[] = {
        {"velora://localhost", "velora://localhost", "velora://localhost"},
        {"http://velora.localhost", "http://velora.localhost", "http://velora.localhost"},
        {"http://evil.example", "velora://localhost", "http://evil.example"},
        {"http://\xC3\xA9vil.example", "velora://localhost", "(niciuna)"},  // a byte above 0x7E: no origin
        {std::nullopt, "velora://localhost", "(niciuna)"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.origin.value_or("none"));
        FakeFetch f;
        velora::platform::HeaderList h;
        if (r.origin) h.emplace_back("Origin", *r.origin);
        const auto resp = velora::serve(SchemeRequest{"OPTIONS", "velorafetch://localhost/", h, ""}, f.fn());
        EXPECT_EQ(resp.status, 204);
        EXPECT_TRUE(resp.body.empty());
        EXPECT_TRUE(f.calls.empty());
        ASSERT_EQ(resp.headers.size(), 3U) << "a preflight carries no content type";
        EXPECT_EQ(header(resp, "Access-Control-Allow-Origin"), r.answered);
        EXPECT_EQ(header(resp, "Access-Control-Allow-Methods"), "GET, POST, OPTIONS");
        EXPECT_EQ(header(resp, "Access-Control-Allow-Headers"), "content-type, x-app-key, x-app-proto");
        const auto log = velora::read_whole_file(dir.path() / "velora-mpv.log").value_or("");
        EXPECT_NE(log.find("[punte] OPTIONS corp=0B origine cerută=" + std::string(r.logged) + " răspuns=" + r.answered + "\n"),
                  std::string::npos)
            << log;
    }
}

TEST(Serve, ForwardsOnlyTheThreePageHeadersAndTheBody) {
    FakeFetch f;
    const auto resp = velora::serve(
        SchemeRequest{"POST",
                      "velorafetch://other-host/any/path?u=http%3A%2F%2Fpanel.test%2Fapi&t=15000",
                      {{"Content-Type", "application/json"}, {"X-App-Key", "k"}, {"x-app-proto", "1"},
                       {"Authorization", "secret"}, {"Cookie", "c=1"}, {"Accept", "*/*"}, {"x-app-key", "second"}},
                      "{\"a\":1}"},
        f.fn());
    ASSERT_EQ(f.calls.size(), 1U);
    const auto& [url, o] = f.calls[0];
    EXPECT_EQ(url, "http://panel.test/api");
    EXPECT_EQ(o.method, "POST");
    EXPECT_EQ(o.body, "{\"a\":1}");
    EXPECT_EQ(o.timeout_ms, 15000U);
    const std::vector<std::pair<std::string, std::string>> want = {
        {"content-type", "application/json"}, {"x-app-key", "k"}, {"x-app-proto", "1"}};
    EXPECT_EQ(o.headers, want);
    EXPECT_EQ(resp.status, 200);
    EXPECT_EQ(header(resp, "content-type"), "text/plain; charset=utf-8");
    EXPECT_EQ(resp.body, "body");
}

TEST(Serve, DropsHeaderValuesWithForbiddenBytesAndSendsAnEmptyBodyAsNone) {
    FakeFetch f;
    velora::serve(SchemeRequest{"GET", "velorafetch://localhost/?u=x", {{"x-app-key", "a\x01" "b"}, {"content-type", "t\xC3\xA9"}}, ""},
                  f.fn());
    ASSERT_EQ(f.calls.size(), 1U);
    EXPECT_EQ(f.calls[0].second.headers, (std::vector<std::pair<std::string, std::string>>{}));
    EXPECT_FALSE(f.calls[0].second.body.has_value());
}

TEST(Serve, AnswersEveryFailureWith599AndItsText) {
    struct Row {
        const char* label;
        std::string uri;
        FetchOutcome answer;
        int status;
        std::string body;
    } rows[] = {
        {"no u", "velorafetch://localhost/?t=5", velora::FetchResult{}, 599, "lipseste parametrul u"},
        {"guard refusal", "velorafetch://localhost/?u=x", std::string("host intern respins de garda anti-SSRF: localhost"), 599,
         "host intern respins de garda anti-SSRF: localhost"},
        {"upstream 404 passes", "velorafetch://localhost/?u=x", velora::FetchResult{"u", 404, "<html>nu</html>"}, 404,
         "<html>nu</html>"},
        {"status the webview cannot carry", "velorafetch://localhost/?u=x", velora::FetchResult{"u", 1000, "x"}, 599,
         "stare HTTP neacceptată de la server: 1000"},
        {"informational status", "velorafetch://localhost/?u=x", velora::FetchResult{"u", 101, ""}, 599,
         "stare HTTP neacceptată de la server: 101"},
    };
    for (auto& r : rows) {
        SCOPED_TRACE(r.label);
        FakeFetch f;
        f.answer = r.answer;
        const auto resp = velora::serve(get(r.uri), f.fn());
        EXPECT_EQ(resp.status, r.status);
        EXPECT_EQ(resp.body, r.body);
        EXPECT_EQ(header(resp, "content-type"), "text/plain; charset=utf-8");
        EXPECT_EQ(header(resp, "Access-Control-Allow-Origin"), "velora://localhost");
    }
}

TEST(FetchSchemeHandler, AFailureInsideATaskIsAnswered599AndTheNextRequestIsServed) {
    velora::test::ScratchDir dir;
    velora::test::ScopedEnv tmp("TMPDIR", dir.path().string());
    velora::WorkerPool pool(2);
    std::mutex m;
    std::condition_variable cv;
    std::map<std::string, SchemeResponse> answered;
    const auto handler = velora::fetch_scheme_handler(
        [&pool](std::function<void()> task) { pool.post(std::move(task)); },
        [](const SchemeRequest& r) -> SchemeResponse {
            if (r.uri.ends_with("throws")) throw std::runtime_error("the parser gave up");
            if (r.uri.ends_with("out-of-memory")) throw std::bad_alloc();
            if (r.uri.ends_with("odd")) throw 42;
            return SchemeResponse{200, {}, "served " + r.uri};
        });
    const std::vector<std::string> uris = {"velorafetch://localhost/throws", "velorafetch://localhost/out-of-memory",
                                           "velorafetch://localhost/odd", "velorafetch://localhost/next"};
    for (const auto& uri : uris)
        handler(SchemeRequest{"GET", uri, {{"Origin", "http://velora.localhost"}}, ""}, [&, uri](SchemeResponse r) {
            std::lock_guard l(m);
            answered.emplace(uri, std::move(r));
            cv.notify_all();
        });
    std::unique_lock l(m);
    // Minutes: a guard against a lost answer, not a speed check.
    ASSERT_TRUE(cv.wait_for(l, std::chrono::minutes(2), [&] { return answered.size() == uris.size(); }));
    struct Row {
        const char* uri;
        std::uint16_t status;
        const char* body;
    } rows[] = {
        {"velorafetch://localhost/throws", 599, "cererea a eșuat: the parser gave up"},
        {"velorafetch://localhost/out-of-memory", 599, "cererea a eșuat: std::bad_alloc"},
        {"velorafetch://localhost/odd", 599, "cererea a eșuat: eroare necunoscută"},
        {"velorafetch://localhost/next", 200, "served velorafetch://localhost/next"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.uri);
        const SchemeResponse& r = answered.at(row.uri);
        EXPECT_EQ(r.status, row.status);
        EXPECT_EQ(r.body, row.body);
        if (row.status == 599) {
            // Readable by the page that asked, as every other failure is.
            EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), "http://velora.localhost");
            EXPECT_EQ(header(r, "content-type"), "text/plain; charset=utf-8");
        }
    }
}

}  // namespace
