// DNS-over-HTTPS for real: the dev build's provider 1 (doh1.velora.test,
// bootstrap 127.0.0.1) answered by an HTTPS fixture with a test CA, feeding
// the real guarded fetch.
#include "doh/doh_provider.hpp"
#include "net_support.hpp"
#include "test_support.hpp"
#include "tls_fixture.hpp"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

// An RFC 8484 answer to `query`: its question, then one A record per
// address (owner name a pointer to the question), padded with zero bytes up
// to `total` when that is larger.
std::string dns_answer(const std::string& query, const std::vector<Ipv4Address>& addresses, std::uint32_t ttl,
                       std::size_t total = 0) {
    std::string out;
    const auto u16 = [&](unsigned v) {
        out.push_back(static_cast<char>((v >> 8) & 0xFF));
        out.push_back(static_cast<char>(v & 0xFF));
    };
    u16(0);                          // id
    u16(0x8180);                     // response, recursion desired and available, no error
    u16(1);                          // one question
    u16(static_cast<unsigned>(addresses.size()));
    u16(0);
    u16(0);
    out += query.substr(12);         // the question as asked
    for (const auto& a : addresses) {
        u16(0xC00C);                 // the question's name
        u16(1);                      // A
        u16(1);                      // IN
        u16(ttl >> 16);
        u16(ttl & 0xFFFF);
        u16(4);
        out.append(reinterpret_cast<const char*>(a.data()), 4);
    }
    if (out.size() < total) out.append(total - out.size(), '\0');
    return out;
}

std::string expected_query(const std::string& name) {
    std::string q("\x00\x00\x01\x00\x00\x01\x00\x00\x00\x00\x00\x00", 12);
    std::size_t start = 0;
    while (start <= name.size()) {
        const std::size_t dot = std::min(name.find('.', start), name.size());
        q.push_back(static_cast<char>(dot - start));
        q += name.substr(start, dot - start);
        start = dot + 1;
    }
    q += std::string("\x00\x00\x01\x00\x01", 5);
    return q;
}

HttpReply dns_reply(std::string body) {
    HttpReply r;
    r.headers.emplace_back("Content-Type", "application/dns-message");
    r.body = std::move(body);
    return r;
}

class DohWire : public testing::Test {
protected:
    void SetUp() override {
        pki = make_test_pki(scratch.path(), "doh1.velora.test");
        ca_env = std::make_unique<ScopedEnv>("VELORA_DOH_CA_FILE", pki.ca_cert.string());
        set_doh_provider(1);
    }
    void TearDown() override { set_doh_provider(1); }

    // The answer the DNS-over-HTTPS fixture gives for each name.
    std::function<HttpReply(const HttpRequest&)> answer_with(std::vector<Ipv4Address> addresses, std::size_t total = 0) {
        return [addresses, total](const HttpRequest& r) { return dns_reply(dns_answer(r.body, addresses, 300, total)); };
    }

    ScratchDir scratch;
    TestPki pki;
    std::unique_ptr<ScopedEnv> ca_env;
    Canaries canaries;
    HttpFixture system_side{k_origin, 80, [](const HttpRequest&) { return text_reply(200, "system"); }};
    HttpFixture doh_side{k_other, 80, [](const HttpRequest&) { return text_reply(200, "doh"); }};
};

TEST_F(DohWire, ProviderAnswerIsUsedAndPinned) {
    TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20)}));
    const auto outcome = guarded_fetch("http://Pinned.Velora.test/live", {});
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "doh");
    EXPECT_EQ(system_side.connections(), 0);
    ASSERT_EQ(provider.requests().size(), 1u);
    const HttpRequest q = provider.requests()[0];
    EXPECT_EQ(q.method, "POST");
    EXPECT_EQ(q.target, "/dns-query");
    EXPECT_EQ(q.header("host"), "doh1.velora.test");
    EXPECT_EQ(q.header("content-type"), "application/dns-message");
    EXPECT_EQ(q.header("accept"), "application/dns-message");
    EXPECT_EQ(q.body, expected_query("pinned.velora.test"));
    // A second request within the time to live asks the provider nothing.
    ASSERT_NE(success(guarded_fetch("http://pinned.velora.test/again", {})), nullptr);
    EXPECT_EQ(provider.requests().size(), 1u);
    EXPECT_EQ(canaries.connections(), 0);
}

TEST_F(DohWire, ProviderOffAsksTheSystemResolver) {
    TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20)}));
    set_doh_provider(0);
    const auto outcome = guarded_fetch("http://pinned.velora.test/", {});
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "system");
    EXPECT_EQ(provider.connections(), 0);
}

TEST_F(DohWire, UntrustedProviderCertificateFallsBackToTheSystem) {
    TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20)}));
    ca_env.reset();
    ScopedEnv no_ca("VELORA_DOH_CA_FILE", std::nullopt);
    const auto outcome = guarded_fetch("http://pinned.velora.test/", {});
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "system");
    EXPECT_EQ(provider.requests().size(), 0u);  // the handshake failed before any request
}

TEST_F(DohWire, ProviderIsReachedThroughTheEnvironmentsProxyAsTheFetchIs) {
    // The provider answers only behind the proxy: nothing listens at its
    // bootstrap address, so a lookup that ignored the proxy would fall back
    // to the system resolver (and, on a real network, stall first).
    TlsFixture provider(k_other, 443, pki, answer_with({v4(203, 0, 113, 20)}));
    TunnelProxy proxy(k_proxy, 3128, k_other, 443);
    struct Row {
        std::vector<std::pair<const char*, std::optional<std::string>>> env;
        bool via_proxy;
    };
    const std::string proxy_url = "http://198.51.100.20:3128";
    const std::vector<Row> rows = {
        {{{"HTTPS_PROXY", proxy_url}}, true},
        {{{"https_proxy", proxy_url}}, true},
        // all_proxy covers the http target too: that one is kept direct
        {{{"ALL_PROXY", proxy_url}, {"NO_PROXY", "pinned.velora.test"}}, true},
        {{{"HTTPS_PROXY", proxy_url}, {"NO_PROXY", "doh1.velora.test"}}, false},
        {{{"HTTP_PROXY", proxy_url}, {"NO_PROXY", "pinned.velora.test"}}, false},  // a proxy for http only
    };
    for (const auto& row : rows) {
        std::string trace;
        for (const auto& [n, v] : row.env) trace += std::string(n) + "=" + v.value_or("") + " ";
        SCOPED_TRACE(trace);
        std::vector<std::unique_ptr<ScopedEnv>> vars;
        for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                                 "no_proxy", "NO_PROXY"}) {
            std::optional<std::string> value;
            for (const auto& [n, v] : row.env)
                if (std::string_view(n) == name) value = v;
            vars.push_back(std::make_unique<ScopedEnv>(name, value));
        }
        set_doh_provider(1);  // an empty cache: every row asks the provider
        const std::size_t tunnels = proxy.requests().size();
        const auto outcome = guarded_fetch("http://pinned.velora.test/", {});
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        if (row.via_proxy) {
            EXPECT_EQ(success(outcome)->body, "doh");
            ASSERT_EQ(proxy.requests().size(), tunnels + 1);
            EXPECT_EQ(proxy.requests().back().method, "CONNECT");
            EXPECT_EQ(proxy.requests().back().target, "doh1.velora.test:443");
        } else {
            EXPECT_EQ(success(outcome)->body, "system");
            EXPECT_EQ(proxy.requests().size(), tunnels);
        }
    }
    EXPECT_EQ(canaries.connections(), 0);
}

TEST_F(DohWire, RefusedRequestsCostNoLookupAndNoClient) {
    TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20)}));
    using Headers = std::vector<std::pair<std::string, std::string>>;
    struct Row {
        const char* label;
        Headers headers;
        std::optional<std::string> method;
    };
    const std::vector<Row> rows = {
        {"name no token", {{"X A", "v"}}, {}},
        {"name the transport owns", {{"Host", "other.velora.test"}}, {}},
        {"line break in a value", {{"X-A", "v\r\nX-B: 1"}}, {}},
        {"control byte as a value", {{"Accept", "\v"}}, {}},
        {"one header too many", numbered_headers(101, 1), {}},
        {"one byte too many", numbered_headers(1, 16'385 - 8), {}},
        {"method with a blank", {}, "GE T"},
        {"method with a line break", {}, "GET\r\nX-B: 1"},
        {"empty method", {}, ""},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        set_doh_provider(1);  // an empty lookup cache: a lookup would ask the provider
        const std::size_t clients = client_cache_size();
        FetchOptions options;
        if (!row.headers.empty()) options.headers = row.headers;
        options.method = row.method;
        // A name of its own for each row, so a client taken for one would
        // be a new entry in the cache.
        const auto outcome = guarded_fetch("http://refused-" + std::to_string(n++) + ".velora.test/", options);
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(provider.connections(), 0);
        EXPECT_EQ(client_cache_size(), clients);
    }
    EXPECT_EQ(system_side.connections() + doh_side.connections(), 0);
    EXPECT_EQ(canaries.connections(), 0);
}

TEST_F(DohWire, AnswerAboveTheLargestDnsMessageIsDropped) {
    struct Row {
        std::string host;
        std::size_t size;
        std::string lands;
    };
    for (const auto& row : {Row{"fullsize.velora.test", 65'535, "doh"}, Row{"oversize.velora.test", 65'536, "system"}}) {
        SCOPED_TRACE(row.size);
        TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20)}, row.size));
        const auto outcome = guarded_fetch("http://" + row.host + "/", {});
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->body, row.lands);
        EXPECT_EQ(provider.requests().size(), 1u);
    }
}

TEST_F(DohWire, OnlyTheFirstAnsweredAddressIsTested) {
    {
        TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(203, 0, 113, 20), v4(127, 0, 0, 1)}));
        const auto outcome = guarded_fetch("http://split.velora.test/", {});
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(success(outcome)->body, "doh");
    }
    {
        // The system resolver's list for the same name is tested whole.
        set_doh_provider(0);
        const auto outcome = guarded_fetch("http://split.velora.test/", {});
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(*failure(outcome), "split.velora.test rezolvă într-o adresă privată");
    }
    {
        set_doh_provider(1);
        TlsFixture provider("127.0.0.1", 443, pki, answer_with({v4(127, 0, 0, 1), v4(203, 0, 113, 20)}));
        const auto outcome = guarded_fetch("http://other.velora.test/", {});
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        EXPECT_EQ(*failure(outcome), "other.velora.test rezolvă într-o adresă privată (127.0.0.1)");
    }
    EXPECT_EQ(canaries.connections(), 0);
}

}  // namespace
}  // namespace velora::test
