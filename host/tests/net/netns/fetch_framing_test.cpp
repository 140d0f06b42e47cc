// What the caller's headers may do to the request on the wire: nothing that
// changes where one request ends and the next begins, or where it goes, and
// nothing that takes away a header the transport writes itself.
#include "net_support.hpp"

#include <gtest/gtest.h>

namespace velora::test {
namespace {

using Header = std::pair<std::string, std::string>;

TEST(FetchFraming, HeadersTheTransportOwnsAreRefusedBeforeAnyConnection) {
    Canaries canaries;
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    struct Row {
        std::string name;
        std::string value;
        bool refused;
    };
    const std::vector<Row> rows = {
        // where the body ends
        {"Content-Length", "0", true},
        {"content-length", "5", true},
        {"Transfer-Encoding", "chunked", true},
        {"TRANSFER-ENCODING", "identity", true},
        {"TE", "trailers", true},
        {"Trailer", "X-After", true},
        // where the request goes and what the connection does next
        {"Host", "127.0.0.1", true},
        {"hOST", "other.velora.test", true},
        {"Connection", "close", true},
        {"Keep-Alive", "timeout=5", true},
        {"Expect", "100-continue", true},
        {"Upgrade", "websocket", true},
        {"Proxy-Authorization", "Basic eDp5", true},
        {"proxy-connection", "keep-alive", true},
        {"Proxy-", "x", true},
        // just outside: names that merely look alike go through
        {"X-Content-Length", "0", false},
        {"Content-Type", "text/plain", false},
        {"Hostname", "h", false},
        {"X-Host", "h", false},
        {"Proxy", "x", false},
        {"Tes", "x", false},
        {"Trailers", "x", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = origin.connections();
        const std::size_t requests_before = origin.requests().size();
        FetchOptions options;
        options.method = "POST";
        options.body = "hello";
        options.headers = {{"x-app-key", "k"}, {row.name, row.value}};
        const auto outcome = guarded_fetch("http://203.0.113.10/h", options, system_resolvers());
        if (row.refused) {
            ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
            EXPECT_EQ(*failure(outcome), "nume de antet invalid: " + row.name);
            EXPECT_EQ(origin.connections(), before);
        } else {
            ASSERT_NE(success(outcome), nullptr) << describe(outcome);
            ASSERT_EQ(origin.requests().size(), requests_before + 1);
            EXPECT_EQ(origin.requests().back().body, "hello");
        }
    }
    EXPECT_EQ(canaries.connections(), 0);
}

TEST(FetchFraming, ABodyHoldingASecondRequestReachesTheServerAsOneRequest) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest& r) { return text_reply(200, "answer to " + r.target); });
    const std::string smuggled = "GET /smuggled HTTP/1.1\r\nHost: 203.0.113.10\r\n\r\n";
    FetchOptions forged;
    forged.method = "POST";
    forged.body = smuggled;
    forged.headers = std::vector<Header>{Header{"Content-Length", "0"}};
    const auto refused = guarded_fetch("http://203.0.113.10/first", forged, system_resolvers());
    ASSERT_NE(failure(refused), nullptr) << describe(refused);
    EXPECT_EQ(*failure(refused), "nume de antet invalid: Content-Length");
    EXPECT_TRUE(origin.requests().empty());

    // The same body with the transport's own framing is one request, and
    // the next request on the pooled connection gets its own answer.
    FetchOptions plain = forged;
    plain.headers.reset();
    const auto first = guarded_fetch("http://203.0.113.10/first", plain, system_resolvers());
    ASSERT_NE(success(first), nullptr) << describe(first);
    EXPECT_EQ(success(first)->body, "answer to /first");
    const auto next = guarded_fetch("http://203.0.113.10/next", {}, system_resolvers());
    ASSERT_NE(success(next), nullptr) << describe(next);
    EXPECT_EQ(success(next)->body, "answer to /next");

    const auto seen = origin.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/first");
    EXPECT_EQ(seen[0].body, smuggled);
    EXPECT_EQ(seen[1].target, "/next");
}

TEST(FetchFraming, BlankValuesAreSentEmptyAndNeverTakeAwayTheTransportsOwnHeaders) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    // What the program sends of its own accord, with no header from the caller.
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/own", {}, system_resolvers())), nullptr);
    const HttpRequest own = origin.requests().at(0);
    ASSERT_EQ(own.header("accept"), "*/*");

    struct Row {
        const char* label;
        std::string value;
    };
    const std::vector<Row> rows = {
        {"empty", ""}, {"one space", " "}, {"one tab", "\t"}, {"spaces and tabs", " \t \t "},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        FetchOptions options;
        options.method = "POST";
        options.body = "a=1";
        options.headers = std::vector<Header>{
            Header{"Accept", row.value}, Header{"User-Agent", row.value}, Header{"content-type", row.value},
            Header{"X-Blank", row.value}};
        const auto outcome = guarded_fetch("http://203.0.113.10/blank", options, system_resolvers());
        ASSERT_NE(success(outcome), nullptr) << describe(outcome);
        const HttpRequest got = origin.requests().back();
        EXPECT_EQ(got.target, "/blank");
        // The transport's own headers stay as they were.
        EXPECT_EQ(got.header_count("accept"), 1);
        EXPECT_EQ(got.header("accept"), own.header("accept"));
        EXPECT_EQ(got.header_count("user-agent"), own.header_count("user-agent"));
        EXPECT_EQ(got.header("user-agent"), own.header("user-agent"));
        // Any other blank value arrives as an empty header, never dropped:
        // no form type stands in for the caller's content type.
        EXPECT_EQ(got.header_count("content-type"), 1);
        EXPECT_EQ(got.header("content-type"), "");
        EXPECT_EQ(got.header_count("x-blank"), 1);
        EXPECT_EQ(got.header("x-blank"), "");
        EXPECT_EQ(got.body, "a=1");
    }
}

TEST(FetchFraming, ControlBytesOtherThanTabInAValueAreRefusedBeforeAnyConnection) {
    HttpFixture origin(k_origin, 80, [](const HttpRequest&) { return text_reply(200, "ok"); });
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/own", {}, system_resolvers())), nullptr);
    const std::string own_accept = origin.requests().at(0).header("accept");
    ASSERT_EQ(own_accept, "*/*");

    std::vector<unsigned char> controls;
    for (unsigned char b = 0x00; b < 0x20; ++b) controls.push_back(b);
    controls.push_back(0x7F);
    for (const unsigned char b : controls) {
        // Alone, a vertical tab or form feed reads as blank to the transport
        // and took the header away; inside a value any of them went out raw.
        const std::string alone(1, static_cast<char>(b));
        for (const std::string& value : {alone, "a" + alone + "b"}) {
            SCOPED_TRACE(testing::Message() << "byte 0x" << std::hex << static_cast<int>(b) << (value == alone ? " alone" : " inside"));
            const std::size_t before = origin.requests().size();
            FetchOptions options;
            options.headers = std::vector<Header>{Header{"Accept", value}, Header{"X-Blank", value}};
            const auto outcome = guarded_fetch("http://203.0.113.10/ctl", options, system_resolvers());
            if (b != '\t') {
                ASSERT_NE(failure(outcome), nullptr) << describe(outcome);
                EXPECT_EQ(*failure(outcome), "valoare de antet invalidă: Accept");
                EXPECT_EQ(origin.requests().size(), before);
                continue;
            }
            // A tab is white space a header may hold: alone it is a blank
            // value, inside one it arrives as it was.
            ASSERT_NE(success(outcome), nullptr) << describe(outcome);
            ASSERT_EQ(origin.requests().size(), before + 1);
            const HttpRequest got = origin.requests().back();
            EXPECT_EQ(got.header_count("accept"), 1);
            EXPECT_EQ(got.header("accept"), value == alone ? own_accept : value);
            EXPECT_EQ(got.header_count("x-blank"), 1);
            EXPECT_EQ(got.header("x-blank"), value == alone ? "" : value);
        }
    }
    // Bytes above ASCII are no control bytes: a UTF-8 value goes out as given.
    FetchOptions text;
    text.headers = std::vector<Header>{Header{"X-Blank", "caf\xC3\xA9"}};
    ASSERT_NE(success(guarded_fetch("http://203.0.113.10/utf8", text, system_resolvers())), nullptr);
    EXPECT_EQ(origin.requests().back().header("x-blank"), "caf\xC3\xA9");
}

}  // namespace
}  // namespace velora::test
