#include "net/web_url.hpp"

#include <gtest/gtest.h>

namespace {

TEST(WebUrl, ReadsTheHostAsABrowserDoes) {
    struct Row {
        const char* url;
        const char* host;  // nullptr: refused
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
        // the last "@" ends the user part, as in a browser
        {"http://user:p@ss@example.com/", "example.com", "http://user:p%40ss@example.com/"},
        {"http://u@v:p@ss@example.com/a@b", "example.com", "http://u%40v:p%40ss@example.com/a@b"},
        {"http://@example.com/", "example.com", nullptr},
        // a special scheme needs no slashes, and takes any number
        {"http:example.com", "example.com", "http://example.com/"},
        {"HTTPS:Example.com:8443/x", "example.com", "https://example.com:8443/x"},
        {"http:/example.com/p", "example.com", "http://example.com/p"},
        {"http:\\\\example.com/p", "example.com", "http://example.com/p"},
        {"http:////example.com/p", "example.com", "http://example.com/p"},
        // compatibility mapping that ends in digits and letters
        {"http://\xE2\x91\xA0\xE2\x91\xA1\xE2\x91\xA6.0.0.1/", "127.0.0.1", "http://127.0.0.1/"},  // circled 1 2 7
        // refused
        {"http://1.2.3.4.5/", nullptr, nullptr},
        {"http://256.0.0.1/", nullptr, nullptr},
        {"http://0x100000000/", nullptr, nullptr},
        {"/relative/path", nullptr, nullptr},
        // hosts holding a code point no domain may hold, before or after mapping
        {"http:/%\xE2\x91\xAFo", nullptr, nullptr},           // "%" and circled 16: "%16o"
        {"http://%\xE2\x91\xAFo/", nullptr, nullptr},
        {"http://a%25b/", nullptr, nullptr},                     // "%" once decoded
        {"http://\xEF\xBC\x85" "41.example/", nullptr, nullptr},  // full-width percent sign
        {"http://\xEF\xB9\xAA" "41.example/", nullptr, nullptr},  // small percent sign
        {"http://x\xE2\x84\x80y/", nullptr, nullptr},             // "a/c" sign: a slash inside
        {"http://a|b/", nullptr, nullptr},
        {"http://a%7Cb/", nullptr, nullptr},
        {"http://a%2Fb/", nullptr, nullptr},
        {"http://a%3Ab/", nullptr, nullptr},
        {"http://a%7Fb/", nullptr, nullptr},
        {"http://a%01b/", nullptr, nullptr},
        {"http:", nullptr, nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.url);
        const auto u = velora::WebUrl::parse(r.url);
        if (r.host == nullptr) {
            EXPECT_FALSE(u.ok());
            EXPECT_FALSE(u.error().empty());
            continue;
        }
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
    EXPECT_EQ(velora::WebUrl::parse("rtsp://a/").port_or_default(), 80);
    EXPECT_EQ(velora::WebUrl::parse("http://a:8080/").port_or_default(), 8080);
    EXPECT_EQ(velora::WebUrl::parse("relative").error(), "relative URL without a base");
}

TEST(WebUrl, ResolvesReferencesAsABrowserDoes) {
    const auto base = velora::WebUrl::parse("http://h.example/a/b/c?d=1#f");
    ASSERT_TRUE(base.ok());
    struct Row {
        const char* reference;
        const char* resolved;  // nullptr: refused
    } rows[] = {
        {"", "http://h.example/a/b/c?d=1"},           // the current URL, without its fragment
        {"#x", "http://h.example/a/b/c?d=1#x"},
        {"?q", "http://h.example/a/b/c?q"},
        {"x", "http://h.example/a/b/x"},
        {".", "http://h.example/a/b/"},
        {"..", "http://h.example/a/"},
        {"/x", "http://h.example/x"},
        {"//o.example/p", "http://o.example/p"},
        // the base's own scheme without slashes is a relative reference
        {"http:x", "http://h.example/a/b/x"},
        {"http:/x", "http://h.example/x"},
        {"HTTP:x", "http://h.example/a/b/x"},
        {"http:", "http://h.example/a/b/c?d=1"},
        {"http://o.example/p", "http://o.example/p"},
        {"http:\\\\o.example/p", "http://o.example/p"},
        // another special scheme starts an authority, with or without slashes
        {"https:o.example/p", "https://o.example/p"},
        {"https:/o.example/p", "https://o.example/p"},
        {"http://u:p@ss@o.example/", "http://u:p%40ss@o.example/"},
        {"http://a%25b/", nullptr},
        {"http://%\xE2\x91\xAFo/", nullptr},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.reference);
        const auto u = base.resolve(r.reference);
        if (r.resolved == nullptr) {
            EXPECT_FALSE(u.ok());
            continue;
        }
        ASSERT_TRUE(u.ok()) << u.error();
        EXPECT_EQ(u.serialize(), r.resolved);
    }
}

TEST(WebUrl, ASerialisedUrlParsesBackToTheSameHost) {
    for (const char* text : {"http://user:p@ss@example.com/x", "http:example.com", "http://B\xC3\xBC" "cher.example/",
                             "http://0x7f.1/", "http://[::FFFF:7F00:1]/", "http://exa%41mple.com/"}) {
        SCOPED_TRACE(text);
        const auto u = velora::WebUrl::parse(text);
        ASSERT_TRUE(u.ok()) << u.error();
        const auto again = velora::WebUrl::parse(u.serialize());
        ASSERT_TRUE(again.ok()) << again.error();
        EXPECT_EQ(again.host(), u.host());
        EXPECT_EQ(again.serialize(), u.serialize());
    }
}

TEST(WebUrl, ResolvesLocationsAgainstTheCurrentUrl) {
    const auto base = velora::WebUrl::parse("http://panel.example/a/b?c=d");
    EXPECT_EQ(base.resolve("/x").serialize(), "http://panel.example/x");
    EXPECT_EQ(base.resolve("y").serialize(), "http://panel.example/a/y");
    EXPECT_EQ(base.resolve("//other.example/z").serialize(), "http://other.example/z");
    EXPECT_EQ(base.resolve("https://0x7f.1/").host(), "127.0.0.1");
    EXPECT_EQ(base.resolve("http://LOCALHOST./").host(), "localhost.");
}

}  // namespace
