#include "updater/release_feed.hpp"
#include "updater/semver.hpp"

#include <gtest/gtest.h>

using velora::updater::compare;
using velora::updater::is_newer;
using velora::updater::parse_semver;

namespace {

TEST(UpdateVersion, ReadsOnlySemanticVersions) {
    struct Row {
        const char* text;
        bool valid;
    };
    const Row rows[] = {
        // releases
        {"1.0.29", true},
        {"0.0.0", true},
        {"18446744073709551615.0.0", true},  // largest 64-bit part
        {"18446744073709551616.0.0", false}, // one past it
        // pre-releases and build metadata
        {"1.0.30-beta", true},
        {"1.0.30-beta.1", true},
        {"1.0.30-0", true},
        {"1.0.30-rc-1", true},
        {"1.0.30-01", false},  // numeric pre-release with a leading zero
        {"1.0.30-beta.01", false},
        {"1.0.30-0a", true},   // alphanumeric: leading zero allowed
        {"1.0.30+007", true},  // build metadata may have leading zeros
        {"1.0.30-beta+exp.sha.5114f85", true},
        {"1.0.30-", false},
        {"1.0.30+", false},
        {"1.0.30-a..b", false},
        {"1.0.30+a..b", false},
        {"1.0.30-be_ta", false},
        // core form
        {"01.0.29", false},
        {"1.00.29", false},
        {"1.0", false},
        {"1.0.29.1", false},
        {"1..29", false},
        {"", false},
        {"v1.0.29", false},
        {" 1.0.29", false},
        {"1.0.29 ", false},
        {"1.0.-29", false},
        {"+1.0.29", false},
        {"1.0.２9", false},  // full-width digit
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        EXPECT_EQ(parse_semver(r.text).has_value(), r.valid);
    }
}

TEST(UpdateVersion, OffersOnlyWhatIsNewerThanTheRunningVersion) {
    struct Row {
        const char* feed;
        bool offered;
    };
    const Row rows[] = {
        {"1.0.29", false},          // equal
        {"1.0.29+build.7", false},  // build metadata does not count
        {"1.0.28", false},
        {"1.0.30", true},           // just above
        {"1.0.30-alpha", true},     // a pre-release of a later version is later
        {"1.0.29-rc.1", false},     // a pre-release of the running version is earlier
        {"1.1.0", true},
        {"2.0.0", true},
        {"0.99.99", false},
        {"1.0.100", true},          // numeric, not text, order
        {"1.0.3", false},
    };
    const auto running = parse_semver("1.0.29");
    ASSERT_TRUE(running);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.feed);
        const auto v = parse_semver(r.feed);
        ASSERT_TRUE(v);
        EXPECT_EQ(is_newer(*v, *running), r.offered);
    }
}

TEST(UpdateVersion, OrdersPreReleasesAsSemverSays) {
    // Each is lower than the next (semver.org's own example, then long numbers).
    const char* chain[] = {
        "1.0.0-alpha",  "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
        "1.0.0-beta.11", "1.0.0-rc.1",   "1.0.0",
    };
    for (std::size_t i = 0; i + 1 < std::size(chain); ++i) {
        SCOPED_TRACE(std::string(chain[i]) + " < " + chain[i + 1]);
        EXPECT_TRUE(compare(*parse_semver(chain[i]), *parse_semver(chain[i + 1])) < 0);
        EXPECT_TRUE(compare(*parse_semver(chain[i + 1]), *parse_semver(chain[i])) > 0);
    }
    // Numeric identifiers beyond 64 bits still compare by value.
    EXPECT_TRUE(compare(*parse_semver("1.0.0-99999999999999999999"), *parse_semver("1.0.0-100000000000000000000")) < 0);
    EXPECT_TRUE(compare(*parse_semver("1.0.0-999"), *parse_semver("1.0.0-a")) < 0);
    EXPECT_TRUE(compare(*parse_semver("1.0.0-a+x"), *parse_semver("1.0.0-a+y")) == 0);
}

}  // namespace
