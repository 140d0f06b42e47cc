// The numbers the network code promises the page, written out: a test that
// derived them from the constants it checks would pass whatever they said.
#include "doh/doh_message.hpp"
#include "doh/doh_provider.hpp"
#include "mpv/player_queries.hpp"
#include "net/guarded_fetch.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>

namespace {

TEST(FetchLimits, TimeLimitIsTwelveSecondsUnlessAskedAndStaysWithinOneToOneHundredTwentySeconds) {
    struct Row {
        std::optional<std::uint64_t> requested;
        std::uint64_t applied;
    } rows[] = {
        {std::nullopt, 12'000},
        {0, 1'000},
        {500, 1'000},
        {999, 1'000},
        {1'000, 1'000},  // just inside the lower bound
        {1'001, 1'001},
        {15'000, 15'000},
        {119'999, 119'999},
        {120'000, 120'000},  // just inside the upper bound
        {120'001, 120'000},
        {10'000'000, 120'000},
        {std::numeric_limits<std::uint64_t>::max(), 120'000},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.requested ? std::to_string(*r.requested) : std::string("absent"));
        EXPECT_EQ(velora::fetch_time_limit(r.requested), r.applied);
    }
}

TEST(FetchLimits, FixedNumbersOfTheGuardedFetchAndTheResolver) {
    // Connecting has 8 s whatever the request's own limit.
    EXPECT_EQ(velora::k_fetch_connect_timeout.count(), 8'000);
    EXPECT_EQ(velora::k_max_body_bytes, 104'857'600U);  // 100 MiB
    EXPECT_EQ(velora::k_max_hops, 6);                    // the first request and five redirects
    EXPECT_EQ(velora::k_max_request_headers, 100U);
    EXPECT_EQ(velora::k_max_request_header_bytes, 16'384U);  // 16 KiB of names and values
    // A DNS-over-HTTPS lookup delays its request by at most 3 s to connect, 4 s in all.
    EXPECT_EQ(std::chrono::milliseconds(velora::k_doh_connect_timeout).count(), 3'000);
    EXPECT_EQ(std::chrono::milliseconds(velora::k_doh_total_timeout).count(), 4'000);
    EXPECT_EQ(velora::DohCache::k_capacity, 256U);
    // 12 header bytes, the first label's length byte, the closing zero, 4 for type and class.
    EXPECT_EQ(velora::k_doh_query_overhead, 18U);
    // A stalled external player holds the page's statistics poll for half a second at most.
    EXPECT_EQ(velora::k_property_timeout.count(), 500);
}

}  // namespace
