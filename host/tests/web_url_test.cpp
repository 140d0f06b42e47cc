/*
 * Checks that WebUrl reads hosts the way a browser does: a table of inputs fixes the lowercased,
 * IPv4-normalized or punycoded host and the serialized form, or a refusal with a message. Further
 * tests cover scheme case, default ports and resolving references against a base URL.
 */
#include "net/web_url.hpp"

#include <gtest/gtest.h>

namespace {

// As a worked case, 0x7f.1 gives 127 as the first byte, and the final 1 fills the last three
// bytes; 2130706433 is 127·2^24+1; both come out as 127.0.0.1.
TEST(WebUrl, ReadsTheHostAsABrowserDoes) {
    struct Row {
        const char* url;
        const char* host;  // nullptr: refused
        // A nullptr here skips the serialization check, so the row tests the host alone.
        const char* serialized;
    } rows[] = {
        {"http://Example.COM/a", "example.com", "http://example.com/a"},
        {"HTTP://example.com", "example.com", "http://example.com/"},
        {"http://127.0.0.1./x", "127.0.0.1", "http://127.0.0.1/x"},
        {"http://0x7f.1/", "127.0.0.1", "http://127.0.0.1/"},
        {"http://2130706433/", "127.0.0.1", "http://127.0.0.1/"},
        {"http://017700000001/", "127.0.0.1", "http://127.0.0.1/"},
        {"http://0177.0.0.01/", "127.0.0.1", "http://127.0.0.1/"},
        {"http://\xEF\xBC\x91\xEF\xBC\x92\xEF\xBC\x97.0.0.1/", "127.0.0.1", "http://127.0.0.1/"},  // full-width digits
        {"http://\xEF\xBD\x8C\xEF\xBD\x8F\xEF\xBD\x83\xEF\xBD\x81\xEF\xBD\x8C\xEF\xBD\x88\xEF\xBD\x8F\xEF\xBD\x93\xEF\xBD\x94/", "localhost",
         "http://localhost/"},  // full-width letters
        {"http://b\xC3\xBC" "cher.example/", "xn--bcher-kva.example", "http://xn--bcher-kva.example/"},
        {" \thttp://exa\tmple.com/p\nath \n", "example.com", "http://example.com/path"},
        {"http://a.com\\@127.0.0.1/", "a.com", "http://a.com/@127.0.0.1/"},
        {"http://[::1]:8080/", "[::1]", "http://[::1]:8080/"},
        {"http://[::FFFF:7F00:1]/", "[::ffff:7f00:1]", nullptr},
        {"http://example.com:80/", "example.com", "http://example.com/"},
        {"https://example.com:8443/a?b=c#d", "example.com", "https://example.com:8443/a?b=c#d"},
        {"http://user:pw@example.com/", "example.com", "http://user:pw@example.com/"},
        // refused
        {"http://1.2.3.4.5/", nullptr, nullptr},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://0x100000000/", nullptr, nullptr},
        {"/relative/path", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const auto u = velora::WebUrl::parse(r.url);
        // A refused row passes only if the parse fails and still gives a non-empty reason.
        if (r.host == nullptr) {
            EXPECT_FALSE(u.ok());
            EXPECT_FALSE(u.error().empty());
            continue;
        }
        // A failed parse ends the whole test here and prints its error, so host() is never read
        // from a failed result.
        ASSERT_TRUE(u.ok()) << u.error();
        EXPECT_EQ(u.host(), r.host);
        if (r.serialized != nullptr) {
            EXPECT_EQ(u.serialize(), r.serialized);
        }
    }
}

TEST(WebUrl, KnowsSchemesAndPorts) {
    EXPECT_EQ(velora::WebUrl::parse("ftp://example.com/").scheme(), "ftp");
    EXPECT_EQ(velora::WebUrl::parse("FILE:///etc/passwd").scheme(), "file");
    EXPECT_EQ(velora::WebUrl::parse("data:text/plain,hi").scheme(), "data");
    EXPECT_EQ(velora::WebUrl::parse("http://a/").port_or_default(), 80);
    EXPECT_EQ(velora::WebUrl::parse("https://a/").port_or_default(), 443);
    // The test expects an unlisted scheme such as rtsp to fall back to port 80.
    EXPECT_EQ(velora::WebUrl::parse("rtsp://a/").port_or_default(), 80);
    EXPECT_EQ(velora::WebUrl::parse("http://a:8080/").port_or_default(), 8080);
    // Input with no scheme cannot stand alone, and the test checks the exact message.
    EXPECT_EQ(velora::WebUrl::parse("relative").error(), "relative URL without a base");
}

TEST(WebUrl, ResolvesLocationsAgainstTheCurrentUrl) {
    const auto base = velora::WebUrl::parse("http://panel.example/a/b?c=d");
    EXPECT_EQ(base.resolve("/x").serialize(), "http://panel.example/x");
    // A bare segment replaces the last path segment b and drops the base query.
    EXPECT_EQ(base.resolve("y").serialize(), "http://panel.example/a/y");
    EXPECT_EQ(base.resolve("//other.example/z").serialize(), "http://other.example/z");
    EXPECT_EQ(base.resolve("https://0x7f.1/").host(), "127.0.0.1");
    // Unlike the IPv4 row above, a name host keeps its trailing dot, though it is still
    // lowercased.
    EXPECT_EQ(base.resolve("http://LOCALHOST./").host(), "localhost.");
}

}  // namespace
