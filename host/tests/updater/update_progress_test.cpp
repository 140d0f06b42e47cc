/*
 * Tests the download progress helpers: turning a length header value into an optional 64-bit
 * total, turning received and total byte counts into an integer percentage, and the
 * DownloadProgress counter, which takes a callback and calls it from on_chunk. Every test is a
 * table of rows, and SCOPED_TRACE names the row that fails.
 */
#include "updater/download_progress.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <vector>

using velora::updater::DownloadProgress;
using velora::updater::parse_content_length;
using velora::updater::progress_percent;

namespace {

TEST(UpdateProgress, ReadsContentLengthAsAPlainDecimalNumber) {
    struct Row {
        const char* value;
        std::optional<std::uint64_t> total;
    };
    // Accepted forms are an optional single '+', surrounding spaces or tabs, leading zeros, and
    // values up to 2^64 − 1. A minus sign, an empty value, other bases, exponents, separators,
    // embedded spaces and non-ASCII digits give nullopt.
    const Row rows[] = {
        {"1000", 1000},
        {"+1000", 1000},
        {" 1000 ", 1000},  // the header's own white space
        {"\t+7", 7},
        {"0", 0},
        {"007", 7},
        {"18446744073709551615", std::numeric_limits<std::uint64_t>::max()},
        {"18446744073709551616", std::nullopt},  // one past 64 bits
        {"", std::nullopt},
        {"+", std::nullopt},
        {"-1000", std::nullopt},
        {"++1000", std::nullopt},
        {"1000 2000", std::nullopt},
        {"1e3", std::nullopt},
        {"0x10", std::nullopt},
        {"1,000", std::nullopt},
        {"１０", std::nullopt},  // full-width digits
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        EXPECT_EQ(parse_content_length(r.value), r.total);
    }
}

// The percentage is truncated, so 9 of 1000 is 0.9 and becomes 0. For k_max − 1 of k_max the
// result must be 99, which only holds if received × 100 is not computed directly in 64 bits.
TEST(UpdateProgress, PercentageIsTheIntegerPartCappedAt100) {
    struct Row {
        std::uint64_t received;
        std::uint64_t total;
        std::optional<int> percent;
    };
    constexpr auto k_max = std::numeric_limits<std::uint64_t>::max();
    const Row rows[] = {
        {0, 1000, 0},
        {9, 1000, 0},       // 0.9 % rounds down
        {10, 1000, 1},
        {999, 1000, 99},    // just below the total
        {1000, 1000, 100},
        {1001, 1000, 100},  // more than announced
        {5, 0, std::nullopt},  // a zero length sends nothing
        {k_max - 1, k_max, 99},  // no overflow in received × 100
        {k_max / 2, k_max, 49},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::to_string(r.received) + " of " + std::to_string(r.total));
        EXPECT_EQ(progress_percent(r.received, r.total), r.percent);
    }
}

TEST(UpdateProgress, EveryChunkOfAKnownLengthSendsAnEvent) {
    struct Row {
        const char* label;
        std::optional<std::uint64_t> total;
        std::vector<std::size_t> chunks;
        std::vector<int> events;
    };
    // After each chunk the running sum is turned into a percentage. For example, 250, 250 and 500
    // of 1000 give 25, 50 and 100. Overshooting to 1300 and 1301 stays at 100, and a missing or
    // zero total sends no event.
    const Row rows[] = {
        {"announced 1000", 1000, {250, 250, 500}, {25, 50, 100}},
        {"no length", std::nullopt, {250, 250, 500}, {}},
        {"zero length", 0, {10, 10}, {}},
        {"more than announced", 1000, {600, 400, 300, 1}, {60, 100, 100, 100}},
        {"unchanged percentage repeats", 1000, {1, 1, 1}, {0, 0, 0}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        std::vector<int> events;
        // The callback records each emitted percentage so the sequence can be compared with the
        // row.
        DownloadProgress progress([&](int p) { events.push_back(p); });
        std::uint64_t sum = 0;
        for (auto c : r.chunks) {
            progress.on_chunk(c, r.total);
            sum += c;
        }
        EXPECT_EQ(events, r.events);
        // The byte count grows with every chunk, whether or not an event was sent.
        EXPECT_EQ(progress.received(), sum);
    }
}

// The callback throws every time, so on_chunk must not let the exception escape. Both chunks are
// still counted, and the callback is reached again on the second one.
TEST(UpdateProgress, AFailingEmissionDoesNotStopTheCount) {
    int calls = 0;
    DownloadProgress progress([&](int) {
        ++calls;
        throw std::runtime_error("no window");
    });
    progress.on_chunk(500, 1000);
    progress.on_chunk(500, 1000);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(progress.received(), 1000U);
}

}  // namespace
