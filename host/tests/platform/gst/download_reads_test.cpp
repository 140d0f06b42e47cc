// When a read of a download that cannot seek may go on: only once the
// download holds it, or can hold no more of it.
#include "platform/gst/download_reads.hpp"

#include <gtest/gtest.h>

using velora::platform::HeldStretch;
using velora::platform::read_may_go;

TEST(DownloadReads, AReadGoesOnceTheDownloadHoldsItOrCanHoldNoMore) {
    constexpr std::uint64_t k_size = 10'000'000;
    const std::vector<HeldStretch> from_start = {{0, 4'000'000}};
    // A second stretch, as a download that seeked while its source could.
    const std::vector<HeldStretch> two = {{0, 4'000'000}, {6'000'000, 8'000'000}};
    struct Row {
        const char* label;
        std::vector<HeldStretch> held;
        std::uint64_t offset;
        std::uint64_t length;
        std::uint64_t size;
        bool ended;
        bool goes;
    };
    const Row rows[] = {
        {"inside what is held", from_start, 1'000'000, 4096, k_size, false, true},
        {"ending just at the download's end", from_start, 4'000'000 - 4096, 4096, k_size, false, true},
        {"one byte past it", from_start, 4'000'000 - 4095, 4096, k_size, false, false},
        {"far past it: an index at the film's end", from_start, 9'990'000, 4096, k_size, false, false},
        {"inside a later stretch", two, 7'000'000, 4096, k_size, false, true},
        {"between the stretches", two, 5'000'000, 4096, k_size, false, false},
        {"running past the film's end, all of what there is held", {{0, k_size}}, k_size - 100, 4096, k_size, false, true},
        {"at the film's end: nothing to wait for", from_start, k_size, 4096, k_size, false, true},
        {"a film of unknown size, held", from_start, 0, 4096, 0, false, true},
        {"a film of unknown size, not yet", from_start, 4'000'000, 4096, 0, false, false},
        {"nothing held yet", {}, 0, 4096, k_size, false, false},
        {"the download has ended short of it", from_start, 9'000'000, 4096, k_size, true, true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(read_may_go(r.held, r.offset, r.length, r.size, r.ended), r.goes);
    }
}
