// Requests the guard must refuse before anything on loopback is reached,
// and the pinning that sends an allowed request to the address tested.
#include "net_support.hpp"

#include <algorithm>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// One case for the guard: the URL to fetch and the refusal text expected back. An empty message
// marks the single row whose outcome is checked only as a failure.
struct RefusalRow {
    std::string url;
    std::string message;  // ends in ':' when only the start is fixed (the host's IPv6 spelling may vary)
};

void expect_refusal(const std::string& error, const std::string& message) {
    if (message.ends_with(":")) EXPECT_TRUE(error.starts_with(message)) << error;
    else EXPECT_EQ(error, message);
}

// True when any byte is above 0x7E, so every byte of a multi-byte UTF-8 sequence counts. The
// redirect test uses this to pick out the rows whose Location the guard answers with the 302
// itself.
bool has_non_ascii(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) > 0x7E; });
}

// Internal addresses in every spelling a parser might accept.
const std::vector<RefusalRow> k_internal_literals = {
    {"http://127.0.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://2130706433/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0177.0.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0x7f.0.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0X7F.0.0.1:8080/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0x7f.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://127.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://127.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0177.0x0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://127.0.0.1./", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://0/", "host intern respins de garda anti-SSRF: 0.0.0.0"},
    {"http://0.0.0.0:8080/", "host intern respins de garda anti-SSRF: 0.0.0.0"},
    {"http://[::1]/", "host intern respins de garda anti-SSRF: [::1]"},
    {"http://[0:0:0:0:0:0:0:1]:8080/", "host intern respins de garda anti-SSRF: [::1]"},
    {"http://[::]/", "host intern respins de garda anti-SSRF: [::]"},
    {"http://[::ffff:127.0.0.1]/", "host intern respins de garda anti-SSRF: [::ffff:"},
    {"http://[::ffff:7f00:1]/", "host intern respins de garda anti-SSRF: [::ffff:7f00:1]"},
    {"http://[::127.0.0.1]/", "host intern respins de garda anti-SSRF: [::"},
    {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97\xEF\xBC\x8E\xEF\xBC\x91/", "host intern respins de garda anti-SSRF: 127.0.0.1"},
    {"http://a.com\\@127.0.0.1/", ""},  // read as host a.com, path "/@127.0.0.1/": see the test
    {"http://localhost/", "host intern respins de garda anti-SSRF: localhost"},
    {"http://LocalHost:8080/", "host intern respins de garda anti-SSRF: localhost"},
    {"http://api.localhost/", "host intern respins de garda anti-SSRF: api.localhost"},
    {"http://printer.local/", "host intern respins de garda anti-SSRF: printer.local"},
    {"http://169.254.169.254/latest/meta-data/", "host intern respins de garda anti-SSRF: 169.254.169.254"},
    {"http://10.0.0.1/", "host intern respins de garda anti-SSRF: 10.0.0.1"},
    {"http://[fd00::1]/", "host intern respins de garda anti-SSRF: [fd00::1]"},
    {"http://[fe80::1]/", "host intern respins de garda anti-SSRF: [fe80::1]"},
    // Multicast, the reserved block and IPv4-compatible IPv6: never a panel
    {"http://239.255.255.250:1900/", "host intern respins de garda anti-SSRF: 239.255.255.250"},
    {"http://3758096385/", "host intern respins de garda anti-SSRF: 224.0.0.1"},
    {"http://0xf0.1/", "host intern respins de garda anti-SSRF: 240.0.0.1"},
    {"http://[::ffff:224.0.0.1]/", "host intern respins de garda anti-SSRF: [::ffff:"},
    {"http://[64:ff9b::e000:1]/", "host intern respins de garda anti-SSRF: [64:ff9b::"},
    {"http://[::203.0.113.10]/", "host intern respins de garda anti-SSRF: [::"},
};

// Every row must fail. The canary count is checked once after the loop, so a connection made by
// any row makes it nonzero.
TEST(GuardRefusal, InternalLiteralsAndLocalNamesNeverConnect) {
    Canaries canaries;
    for (const auto& row : k_internal_literals) {
        // Names the row in any failure message, since all rows share one test.
        SCOPED_TRACE(row.url);
        const auto outcome = guarded_fetch(row.url, {}, system_resolvers());
        const std::string* error = failure(outcome);
        if (row.message.empty()) {
            // A browser reads the backslash as a slash: the host is a.com, which
            // does not resolve here, so the request fails without a pin and the
            // connection never goes to 127.0.0.1.
            ASSERT_NE(error, nullptr);
        } else {
            // ASSERT stops this test before the error is dereferenced when the fetch unexpectedly
            // succeeded.
            ASSERT_NE(error, nullptr);
            expect_refusal(*error, row.message);
        }
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// The fixture on k_origin redirects the first hop to each row's URL in turn. The refusal must then
// come from checking the Location, not from the first request.
TEST(GuardRefusal, RedirectToInternalFormIsRefusedOnTheNextHop) {
    Canaries canaries;
    std::string target;
    // Guards target, which the test thread writes and the fixture's worker thread reads in the
    // handler.
    std::mutex m;
    HttpFixture origin(k_origin, 80, [&](const HttpRequest&) {
        std::lock_guard lock(m);
        return redirect_reply(302, target);
    });
    int expected_requests = 0;
    for (const auto& row : k_internal_literals) {
        // The backslash row has no fixed refusal text, so it is left out here.
        if (row.message.empty()) continue;
        SCOPED_TRACE(row.url);
        {
            std::lock_guard lock(m);
            target = row.url;
        }
        // Every iteration starts at the origin, so each processed row adds exactly one origin
        // request.
        const auto outcome = guarded_fetch("http://203.0.113.10/start", {}, system_resolvers());
        // Counted before the branch because the non-ASCII rows reach the origin too.
        ++expected_requests;
        if (has_non_ascii(row.url)) {
            // A Location that is not plain ASCII is never followed: the redirect is the answer.
            ASSERT_NE(success(outcome), nullptr) << describe(outcome);
            EXPECT_EQ(success(outcome)->status, 302);
            continue;
        }
        ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
        expect_refusal(*failure(outcome), row.message);
    }
    // One origin request per row shows that no hop was retried or sent back to the origin.
    EXPECT_EQ(static_cast<int>(origin.requests().size()), expected_requests);
    EXPECT_EQ(canaries.connections(), 0);
}

// Only the end of the error is fixed, because its start carries the host name.
TEST(GuardRefusal, NameResolvedToInternalAddressBySystemIsRefused) {
    Canaries canaries;
    for (const char* url : {"http://rebind.velora.test/", "http://rebind6.velora.test:8080/", "http://split.velora.test/"}) {
        SCOPED_TRACE(url);
        const auto outcome = guarded_fetch(url, {}, system_resolvers());
        ASSERT_NE(failure(outcome), nullptr);
        EXPECT_TRUE(failure(outcome)->ends_with(" rezolvă într-o adresă privată")) << describe(outcome);
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// Neither resolver answers before the transfer, the HTTP client's own lookup
// then finds a loopback address: the connect-time check must stop it.
TEST(GuardRefusal, RebindingAnswerIsStoppedAtConnect) {
    Canaries canaries;
    // The expected text names the host without port or path, as the ":8080" and "/x" rows show.
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"http://rebind.velora.test/", "rebind.velora.test rezolvă într-o adresă privată"},
        {"http://rebind.velora.test:8080/x", "rebind.velora.test rezolvă într-o adresă privată"},
        {"http://rebind6.velora.test/", "rebind6.velora.test rezolvă într-o adresă privată"},
        {"http://rebind6.velora.test:8080/", "rebind6.velora.test rezolvă într-o adresă privată"},
    };
    for (const auto& [url, message] : rows) {
        SCOPED_TRACE(url);
        // Each message is compared in full, unlike the system-resolver test above.
        const auto outcome = guarded_fetch(url, {}, unanswered_resolvers());
        ASSERT_NE(failure(outcome), nullptr);
        EXPECT_EQ(*failure(outcome), message);
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// The first hop reaches the origin. The redirect target is a name no resolver answers, so the
// refusal must come when the client connects on the second hop.
TEST(GuardRefusal, RedirectToRebindingNameIsStoppedAtConnect) {
    Canaries canaries;
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return redirect_reply(302, "http://rebind.velora.test/"); });
    const auto outcome = guarded_fetch("http://203.0.113.10/", {}, unanswered_resolvers());
    ASSERT_NE(failure(outcome), nullptr);
    EXPECT_EQ(*failure(outcome), "rebind.velora.test rezolvă într-o adresă privată");
    // Exactly one origin request: the refused hop does not restart the chain.
    EXPECT_EQ(origin.requests().size(), 1u);
    EXPECT_EQ(canaries.connections(), 0);
}

// Neither resolver answers and the name does not resolve, so the client's own error text is passed
// through. Only the presence of the host name is checked, because that text is not fixed.
TEST(GuardRefusal, NameNoResolverKnowsFailsWithTheClientsText) {
    Canaries canaries;
    const auto outcome = guarded_fetch("http://nowhere.velora.test/", {}, unanswered_resolvers());
    ASSERT_NE(failure(outcome), nullptr);
    EXPECT_NE(failure(outcome)->find("nowhere.velora.test"), std::string::npos) << describe(outcome);
    EXPECT_EQ(canaries.connections(), 0);
}

// The first resolver in FetchResolvers is the one the test name calls DoH. Its answer must be used
// without asking the system resolver, and the connection must go to that answer's address.
TEST(GuardPinning, DohAnswerWinsOverSystemAndIsPinned) {
    Canaries canaries;
    HttpFixture system_side(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "system"); });
    HttpFixture doh_side(k_other, 80, [](const HttpRequest&) { return text_reply(200, "doh"); });
    int system_calls = 0;
    const FetchResolvers resolvers{
        [](std::string_view host) -> std::optional<std::vector<Ipv4Address>> {
            // The public address comes first, so it is the one used. The loopback address second
            // in the list is never tested, as the next test shows from the other side.
            if (host == "pinned.velora.test") return std::vector<Ipv4Address>{v4(203, 0, 113, 20), v4(127, 0, 0, 1)};
            return std::nullopt;
        },
        [&](std::string_view host, std::uint16_t port) {
            ++system_calls;
            // Forwards to the default system resolver, so a real lookup would happen if it were
            // called. The counter proves it is not.
            return default_fetch_resolvers().system(host, port);
        }};
    const auto outcome = guarded_fetch("http://pinned.velora.test/p", {}, resolvers);
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "doh");
    // A body of "doh" plus an untouched system fixture shows the connection went to the fixture on
    // k_other.
    EXPECT_EQ(system_calls, 0);
    EXPECT_EQ(system_side.connections(), 0);
    ASSERT_EQ(doh_side.requests().size(), 1u);
    // The connection is pinned to an address, but the Host header still carries the name.
    EXPECT_EQ(doh_side.requests()[0].header("host"), "pinned.velora.test");
    EXPECT_EQ(canaries.connections(), 0);
}

// Same addresses in reverse order: loopback first makes the request fail, even though a public
// address follows and the system resolver would answer with a public one.
TEST(GuardPinning, OnlyTheFirstDohAddressIsTested) {
    Canaries canaries;
    const FetchResolvers resolvers{
        [](std::string_view) -> std::optional<std::vector<Ipv4Address>> {
            return std::vector<Ipv4Address>{v4(127, 0, 0, 1), v4(203, 0, 113, 20)};
        },
        [](std::string_view, std::uint16_t) { return std::vector<IpAddress>{v4(203, 0, 113, 20)}; }};
    const auto outcome = guarded_fetch("http://pinned.velora.test/", {}, resolvers);
    ASSERT_NE(failure(outcome), nullptr);
    EXPECT_EQ(*failure(outcome), "pinned.velora.test rezolvă într-o adresă privată (127.0.0.1)");
    EXPECT_EQ(canaries.connections(), 0);
}

TEST(GuardPinning, SystemAnswerIsPinnedToItsFirstAddress) {
    Canaries canaries;
    HttpFixture first(k_other, 80, [](const HttpRequest&) { return text_reply(200, "first"); });
    HttpFixture hosts_file(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "hosts"); });
    // An empty optional from the first resolver means no answer, so the system resolver's list is
    // used.
    const FetchResolvers resolvers{[](std::string_view) { return std::optional<std::vector<Ipv4Address>>(); },
                                   [](std::string_view, std::uint16_t) {
                                       return std::vector<IpAddress>{v4(203, 0, 113, 20), v4(203, 0, 113, 10)};
                                   }};
    // The system resolver returns two addresses. The body "first" shows the first was pinned, and
    // the fixture on k_origin is never connected to.
    const auto outcome = guarded_fetch("http://origin.velora.test/", {}, resolvers);
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "first");
    EXPECT_EQ(hosts_file.connections(), 0);
}

TEST(GuardPinning, AllowedHostIsExemptButStillPinned) {
    Canaries canaries;
    // A process-wide exemption for one name. It is reset before any ASSERT below, so an early
    // return cannot leave it set for later tests.
    set_allowed_host("rebind.velora.test");
    const FetchResolvers resolvers{[](std::string_view) { return std::optional<std::vector<Ipv4Address>>(); },
                                   [](std::string_view, std::uint16_t) { return std::vector<IpAddress>{v4(127, 0, 0, 1)}; }};
    const auto outcome = guarded_fetch("http://rebind.velora.test:8080/ok", {}, resolvers);
    set_allowed_host(std::nullopt);
    ASSERT_NE(success(outcome), nullptr) << describe(outcome);
    EXPECT_EQ(success(outcome)->body, "canary");
    EXPECT_EQ(canaries.connections(), 1);
}

}  // namespace
}  // namespace velora::test
