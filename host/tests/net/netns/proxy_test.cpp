// Proxies from the environment: both letter cases, no_proxy, and a real
// proxy listener that answers absolute-form requests.
#include "net_support.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// Checks how a proxy is picked from the environment, first through proxy_for alone and then
// through guarded_fetch against real listeners. Each case builds a ProxyEnv, which sets its own
// variables and clears the other seven, so no row inherits another row's proxy. The fixtures are
// built inside each loop iteration, so every row starts with zero connections and frees the ports
// before the next row binds them. For https the proxy must be reached with CONNECT, and internal
// targets must be refused before any proxy or loopback listener is contacted.
const char* const k_proxy_vars[] = {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY",
                                    "all_proxy",  "ALL_PROXY",  "no_proxy",    "NO_PROXY"};

// Sets the given variables and clears every other proxy variable.
class ProxyEnv {
public:
    // For each of the eight names, the last matching entry in `set` wins; names absent from `set`
    // get an empty optional, which is how a variable is cleared. Entries naming a variable outside
    // k_proxy_vars are ignored.
    explicit ProxyEnv(const std::vector<std::pair<const char*, std::string>>& set) {
        for (const char* name : k_proxy_vars) {
            std::optional<std::string> value;
            for (const auto& [n, v] : set)
                if (std::string_view(n) == name) value = v;
            m_vars.push_back(std::make_unique<ScopedEnv>(name, value));
        }
    }

private:
    // Each ScopedEnv lives exactly as long as this ProxyEnv, so a row's environment holds for the
    // whole of its iteration.
    std::vector<std::unique_ptr<ScopedEnv>> m_vars;
};

const std::string k_proxy_url = "http://198.51.100.20:3128";

TEST(FetchProxy, ChosenFromEitherLetterCase) {
    struct Row {
        std::vector<std::pair<const char*, std::string>> env;
        std::string scheme;
        std::string host;
        std::string proxy;
    };
    const std::vector<Row> rows = {
        {{}, "http", "203.0.113.10", ""},
        {{{"HTTP_PROXY", k_proxy_url}}, "http", "203.0.113.10", k_proxy_url},
        {{{"http_proxy", k_proxy_url}}, "http", "203.0.113.10", k_proxy_url},
        {{{"http_proxy", k_proxy_url}, {"HTTP_PROXY", "http://198.51.100.99:1"}}, "http", "a.test", k_proxy_url},
        {{{"HTTP_PROXY", k_proxy_url}}, "https", "203.0.113.10", ""},
        {{{"https_proxy", k_proxy_url}}, "https", "203.0.113.10", k_proxy_url},
        {{{"HTTPS_PROXY", k_proxy_url}}, "https", "203.0.113.10", k_proxy_url},
        {{{"https_proxy", k_proxy_url}}, "http", "203.0.113.10", ""},
        {{{"all_proxy", k_proxy_url}}, "http", "203.0.113.10", k_proxy_url},
        {{{"ALL_PROXY", k_proxy_url}}, "https", "203.0.113.10", k_proxy_url},
        {{{"HTTP_PROXY", k_proxy_url}, {"NO_PROXY", "203.0.113.10"}}, "http", "203.0.113.10", ""},
        {{{"HTTP_PROXY", k_proxy_url}, {"NO_PROXY", "203.0.113.1"}}, "http", "203.0.113.10", k_proxy_url},
        {{{"HTTP_PROXY", k_proxy_url}, {"no_proxy", ".velora.test"}}, "http", "origin.velora.test", ""},
        {{{"HTTP_PROXY", k_proxy_url}, {"no_proxy", "velora.test"}}, "http", "origin.velora.test", ""},
        {{{"HTTP_PROXY", k_proxy_url}, {"no_proxy", "velora.test"}}, "http", "xvelora.test", k_proxy_url},
        {{{"HTTP_PROXY", k_proxy_url}, {"NO_PROXY", "a.test, 2001:db8::10"}}, "http", "[2001:db8::10]", ""},
        {{{"all_proxy", k_proxy_url}, {"NO_PROXY", "*"}}, "http", "203.0.113.10", ""},
    };
    for (const auto& row : rows) {
        std::string trace = row.scheme + "://" + row.host;
        for (const auto& [n, v] : row.env) trace += std::string(" ") + n + "=" + v;
        SCOPED_TRACE(trace);
        ProxyEnv env(row.env);
        // An empty string means the request goes direct.
        EXPECT_EQ(proxy_for(row.scheme, row.host), row.proxy);
    }
}

struct ProxiedRow {
    std::vector<std::pair<const char*, std::string>> env;
    bool via_proxy;
};

TEST(FetchProxy, RequestsGoThroughTheProxyListenerInAbsoluteForm) {
    // The https_proxy row expects a direct connection because the fetched URL is http.
    const std::vector<ProxiedRow> rows = {
        {{{"HTTP_PROXY", k_proxy_url}}, true},
        {{{"http_proxy", k_proxy_url}}, true},
        {{{"all_proxy", k_proxy_url}}, true},
        {{{"HTTP_PROXY", k_proxy_url}, {"NO_PROXY", "203.0.113.10"}}, false},
        {{{"https_proxy", k_proxy_url}}, false},
        {{}, false},
    };
    for (const auto& row : rows) {
        std::string trace;
        for (const auto& [n, v] : row.env) trace += std::string(n) + "=" + v + " ";
        SCOPED_TRACE(trace);
        ProxyEnv env(row.env);
        // Each handler echoes the target it saw, so the body shows the absolute form through the
        // proxy or the origin-form path when the request goes direct.
        HttpFixture proxy(k_proxy, 3128, [](const HttpRequest& r) { return text_reply(200, "proxied " + r.target); });
        HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(200, "direct " + r.target); });
        const auto outcome = guarded_fetch("http://203.0.113.10/list?a=1", {}, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        if (row.via_proxy) {
            EXPECT_EQ(success(outcome)->body, "proxied http://203.0.113.10/list?a=1");
            EXPECT_EQ(origin.connections(), 0);
            ASSERT_EQ(proxy.requests().size(), 1u);
            // The Host header is still sent alongside the absolute-form target.
            EXPECT_EQ(proxy.requests()[0].header("host"), "203.0.113.10");
        } else {
            EXPECT_EQ(success(outcome)->body, "direct /list?a=1");
            EXPECT_EQ(proxy.connections(), 0);
        }
    }
}

TEST(FetchProxy, HttpsGoesThroughAConnectTunnel) {
    for (const char* var : {"https_proxy", "HTTPS_PROXY", "ALL_PROXY"}) {
        SCOPED_TRACE(var);
        ProxyEnv env({{var, k_proxy_url}});
        // The proxy refuses the tunnel with 403; the fetch must fail with that status in its text
        // rather than fall back to the origin.
        HttpFixture proxy(k_proxy, 3128, [](const HttpRequest&) { return text_reply(403, "no tunnel"); });
        HttpFixture origin(k_origin, 443, [](const HttpRequest&) { return text_reply(200, "direct"); });
        const auto outcome = guarded_fetch("https://203.0.113.10/secure", {}, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_NE(failure(outcome)->find("403"), std::string::npos) << *failure(outcome);
        ASSERT_EQ(proxy.requests().size(), 1u);
        EXPECT_EQ(proxy.requests()[0].method, "CONNECT");
        // The CONNECT target spells out the default port 443 even though the URL names none.
        EXPECT_EQ(proxy.requests()[0].target, "203.0.113.10:443");
        EXPECT_EQ(origin.connections(), 0);
    }
}

TEST(FetchProxy, InternalTargetIsRefusedBeforeTheProxy) {
    // Built first, so the loopback ports 80, 8080 and 3128 are listening; a refusal that leaked
    // would show up as a connection there.
    Canaries canaries;
    ProxyEnv env({{"HTTP_PROXY", k_proxy_url}});
    HttpFixture proxy(k_proxy, 3128, [](const HttpRequest&) { return text_reply(200, "proxied"); });
    for (const char* url : {"http://127.0.0.1/", "http://localhost:8080/", "http://0x7f.1/", "http://[::1]/"}) {
        SCOPED_TRACE(url);
        const auto outcome = guarded_fetch(url, {}, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_TRUE(failure(outcome)->starts_with("host intern respins de garda anti-SSRF: ")) << *failure(outcome);
    }
    // No proxy connection shows the guard refused before the proxy step, not after sending the
    // request on.
    EXPECT_EQ(proxy.connections(), 0);
    EXPECT_EQ(canaries.connections(), 0);
}

}  // namespace
}  // namespace velora::test
