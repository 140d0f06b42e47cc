// Where the TS demuxer's reads of a film go, how far a seek may go without
// byte ranges, whether a server takes ranges, and the film's clock read
// from its packets: the planning behind the demuxer element, without a
// pipeline.
#include "platform/gst/film_plan.hpp"
#include "platform/gst/ts_packet_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using velora::platform::answers_ranges;
using velora::platform::film_clock_duration;
using velora::platform::film_seek_limit;
using velora::platform::film_tail_start;
using velora::platform::FilmClock;
using velora::platform::FilmRead;
using velora::platform::FilmReadState;
using velora::platform::k_before_bytes;
using velora::platform::k_near_bytes;
using velora::platform::k_tail_bytes;
using velora::platform::null_packets;
using velora::platform::plan_film_read;
using velora::platform::track_film_clock;
using velora::test::ts_packet;

namespace {

// The MPEG-TS packet size. Every clock-test offset is a whole number of these past the read's
// start, such as 1,000,000 + 4 × 188 for the fifth packet.
constexpr std::size_t k_packet = 188;
// A 50,000,000-byte film. It serves as the planner's size and as the Content-Length the response
// headers carry, so the tail starts at 50,000,000 − k_tail_bytes.
constexpr std::uint64_t k_film = 50'000'000;

// Buffers and structures are GStreamer's own types.
class Gst : public ::testing::Environment {
public:
    // gst_init has to run before any GstStructure or GstBuffer below is made. As a global
    // environment, this runs once, before the first test.
    void SetUp() override { gst_init(nullptr, nullptr); }
};

// AddGlobalTestEnvironment takes ownership of the Gst object. The constant exists only so that
// registering it happens during static initialisation, before the tests run.
const auto* const k_gst = ::testing::AddGlobalTestEnvironment(new Gst);

// EXPECT_STREQ on these names reports a wrong plan by its enumerator's name rather than by its
// number. A value outside the six cases comes out as "?".
const char* name_of(FilmRead read) {
    switch (read) {
    case FilmRead::pass: return "pass";
    case FilmRead::fetch_before: return "fetch_before";
    case FilmRead::fetch_tail: return "fetch_tail";
    case FilmRead::from_tail: return "from_tail";
    case FilmRead::filler: return "filler";
    case FilmRead::wait: return "wait";
    }
    return "?";
}

// A TS packet of `pid`, its payload stuffing; with a clock reference when
// `pcr` is given (its 33-bit base, 90 kHz).
std::vector<std::uint8_t> packet(int pid) {
    // The 184 stuffing bytes fill the packet after its 4-byte header, with no adaptation field and
    // so no clock reference.
    return ts_packet(pid, false, std::nullopt, std::vector<std::uint8_t>(184, 0xff));
}

// The payload shrinks to 176 bytes so the packet still totals 188: a 4-byte header, then 8 bytes
// of adaptation field (a length byte, a flags byte and the six-byte reference), then 176.
std::vector<std::uint8_t> with_pcr(int pid, std::uint64_t pcr) {
    // The field holds its flags and the clock reference's six bytes.
    return ts_packet(pid, false, pcr, std::vector<std::uint8_t>(176, 0xff));
}

// Joins the parts in order. When each part is one whole packet, part i starts at byte i × 188 of
// the result.
std::vector<std::uint8_t> joined(std::initializer_list<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// `offset` is where the first byte of `bytes` lies in the film. The clock's recorded offsets are
// this plus each packet's position within the read.
void track(FilmClock& clock, const std::vector<std::uint8_t>& bytes, std::uint64_t offset) {
    track_film_clock(clock, bytes.data(), bytes.size(), offset);
}

// Builds the shape answers_ranges reads: a status code and, optionally, a nested response-headers
// structure. The caller owns and frees the result.
GstStructure* http_headers(guint status, GstStructure* response /* taken; may be null */) {
    GstStructure* s = gst_structure_new("http-headers", "uri", G_TYPE_STRING, "http://127.0.0.1/film.ts", "http-status-code", G_TYPE_UINT, status,
                                        nullptr);
    if (response != nullptr) {
        // gst_structure_set stores its own copy of the nested structure, so the one passed in is
        // freed next to keep ownership with `s` alone.
        gst_structure_set(s, "response-headers", GST_TYPE_STRUCTURE, response, nullptr);
        gst_structure_free(response);
    }
    return s;
}

// The header name is used exactly as given, so rows can test each spelling of it. Content-Length
// is a 64-bit value holding k_film.
GstStructure* response_with(const char* name, const char* value) {
    return gst_structure_new("response-headers", "Content-Length", G_TYPE_UINT64, guint64{k_film}, name, G_TYPE_STRING, value, nullptr);
}

// A header the server sent more than once, as souphttpsrc keeps it: an
// array of its values.
GstStructure* response_with_each(const char* name, std::initializer_list<const char*> values) {
    // Each string value is moved into the array by append_and_take_value, so `item` needs no unset
    // afterwards. gst_structure_take_value then moves the array into the structure under `name`.
    GValue array = G_VALUE_INIT;
    gst_value_array_init(&array, 0);
    for (const char* v : values) {
        GValue item = G_VALUE_INIT;
        g_value_init(&item, G_TYPE_STRING);
        g_value_set_string(&item, v);
        gst_value_array_append_and_take_value(&array, &item);
    }
    GstStructure* s = gst_structure_new("response-headers", "Content-Length", G_TYPE_UINT64, guint64{k_film}, nullptr);
    gst_structure_take_value(s, name, &array);
    return s;
}

}  // namespace

TEST(FilmPlan, EveryReadGoesWhereTheFilmAndTheDownloadSay) {
    // Where the tail begins: the last k_tail_bytes of the 50,000,000-byte film.
    const std::uint64_t tail = k_film - k_tail_bytes;
    // The download's end. The near stretch runs k_near_bytes past it, and reads there pass through
    // whether or not the server takes ranges.
    const std::uint64_t downloaded = 2'000'000;
    // Only the range support, the scanning phase and whether the tail was fetched vary between
    // rows. The size and download end stay fixed.
    const auto state = [&](bool ranges, bool scanning, bool tail_fetched = false) {
        FilmReadState s;
        s.size = k_film;
        s.ranges = ranges;
        s.scanning = scanning;
        s.tail_fetched = tail_fetched;
        s.downloaded_end = downloaded;
        return s;
    };
    // A size of 0 stands for a stream without a length. Even at the tail's offset, while scanning
    // with ranges, the read must pass.
    FilmReadState unsized = state(true, true);
    unsized.size = 0;
    struct Row {
        const char* what;
        FilmReadState state;
        std::uint64_t offset;
        FilmRead expected;
    };
    // Boundaries are probed a byte apart. downloaded + k_near_bytes passes, while one byte further
    // asks for fetch_before with ranges and wait without them. While scanning, the tail gives
    // fetch_tail until tail_fetched and from_tail after it, but tail − 1 or any far offset gives
    // filler, as does the tail when there are no ranges.
    const Row rows[] = {
        {"a stream without a length is never planned", unsized, tail, FilmRead::pass},
        {"behind the download", state(true, false), 0, FilmRead::pass},
        {"at the download's end", state(true, false), downloaded, FilmRead::pass},
        {"just inside the near stretch", state(true, false), downloaded + k_near_bytes, FilmRead::pass},
        {"just past it, streaming, with ranges", state(true, false), downloaded + k_near_bytes + 1, FilmRead::fetch_before},
        {"just past it, streaming, without ranges", state(false, false), downloaded + k_near_bytes + 1, FilmRead::wait},
        {"near, streaming, without ranges", state(false, false), downloaded + k_near_bytes, FilmRead::pass},
        {"near while scanning", state(true, true), downloaded + 1000, FilmRead::pass},
        {"scanning at the tail's start", state(true, true), tail, FilmRead::fetch_tail},
        {"scanning at the film's last packet", state(true, true), k_film - k_packet, FilmRead::fetch_tail},
        {"scanning the tail once fetched", state(true, true, true), tail, FilmRead::from_tail},
        {"scanning the last packet once fetched", state(true, true, true), k_film - k_packet, FilmRead::from_tail},
        {"scanning just before the tail", state(true, true), tail - 1, FilmRead::filler},
        {"scanning just before the tail once fetched", state(true, true, true), tail - 1, FilmRead::filler},
        {"scanning far from the download", state(true, true), downloaded + k_near_bytes + 1, FilmRead::filler},
        {"scanning the tail without ranges", state(false, true), tail, FilmRead::filler},
        {"scanning the last packet without ranges", state(false, true), k_film - k_packet, FilmRead::filler},
        {"streaming far into the tail, with ranges", state(true, false), tail, FilmRead::fetch_before},
        {"streaming far into the tail, without ranges", state(false, false), tail, FilmRead::wait},
    };
    // The trace names the failing row, since the loop's own line is the same for every row.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_STREQ(name_of(plan_film_read(r.state, r.offset)), name_of(r.expected));
    }
}

TEST(FilmPlan, TheFetchedEndIsTheFilmsLastTailBytesOrTheWholeOfASmallerFilm) {
    struct Row {
        std::uint64_t size;
        std::uint64_t start;
    };
    // The start is size − k_tail_bytes only while the film is larger than the tail, otherwise 0. A
    // film of k_tail_bytes + 1 starts its tail at 1, and one of exactly k_tail_bytes or of 1000
    // bytes starts it at 0.
    const Row rows[] = {
        {k_film, k_film - k_tail_bytes},
        {k_tail_bytes + 1, 1},
        {k_tail_bytes, 0},
        {1000, 0},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE("size " + std::to_string(r.size));
        EXPECT_EQ(film_tail_start(r.size), r.start);
    }
}

TEST(FilmPlan, ASeekWithoutRangesGoesNoFurtherThanTheDownloadHoldsLessAMargin) {
    // 100 seconds, in GStreamer's nanosecond units.
    const std::uint64_t duration = 100 * GST_SECOND;
    const auto state = [](bool ranges, std::uint64_t size, std::uint64_t downloaded) {
        FilmReadState s;
        s.size = size;
        s.ranges = ranges;
        s.scanning = false;
        s.downloaded_end = downloaded;
        return s;
    };
    // Half the film downloaded: the limit lies k_before_bytes short of it,
    // at the film's average rate.
    const std::uint64_t half = k_film / 2;
    // gst_util_uint64_scale computes duration × (half − k_before_bytes) / k_film without the
    // product overflowing 64 bits. With a mebibyte margin, that is 100 s × 23,951,424 / 50,000,000
    // ≈ 47.90 s.
    const std::uint64_t limit_at_half = gst_util_uint64_scale(duration, half - k_before_bytes, k_film);
    struct Row {
        const char* what;
        FilmReadState state;
        std::uint64_t duration;
        std::uint64_t target;
        std::uint64_t expected;
    };
    // With ranges, any target stands. Without them, a target past the limit is pulled back to it,
    // a download smaller than the margin leaves 0, and an unknown size or duration (0) leaves the
    // target as asked.
    const Row rows[] = {
        {"with ranges, anywhere", state(true, k_film, half), duration, 90 * GST_SECOND, 90 * GST_SECOND},
        {"with ranges, even with nothing downloaded", state(true, k_film, 0), duration, 90 * GST_SECOND, 90 * GST_SECOND},
        {"without ranges, beyond the download", state(false, k_film, half), duration, 90 * GST_SECOND, limit_at_half},
        {"without ranges, within the download", state(false, k_film, half), duration, 10 * GST_SECOND, 10 * GST_SECOND},
        {"without ranges, exactly at the limit", state(false, k_film, half), duration, limit_at_half, limit_at_half},
        {"without ranges, less downloaded than the margin", state(false, k_film, k_before_bytes / 2), duration, 90 * GST_SECOND, 0},
        {"without ranges, the size unknown", state(false, 0, half), duration, 90 * GST_SECOND, 90 * GST_SECOND},
        {"without ranges, the duration unknown", state(false, k_film, half), 0, 90 * GST_SECOND, 90 * GST_SECOND},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(film_seek_limit(r.state, r.duration, r.target), r.expected);
    }
    // The margin itself: half the film less a mebibyte of a 50 MB film.
    EXPECT_NEAR(static_cast<double>(limit_at_half) / GST_SECOND, 100.0 * (25'000'000.0 - 1'048'576.0) / 50'000'000.0, 1e-6);
}

TEST(FilmPlan, AServerTakesRangesWhenItSaysBytesOrAnswersARange) {
    struct Row {
        const char* what;
        GstStructure* headers;
        bool ranges;
    };
    // The header's name and its "bytes" value match in any case, and "bytes" is found in a comma
    // list or in any one of a repeated header's values. A 206 answer counts as taking ranges with
    // or without the header, even when it says none.
    const Row rows[] = {
        {"WebKit's spelling", http_headers(200, response_with("Accept-Ranges", "bytes")), true},
        {"souphttpsrc's, as received in lower case", http_headers(200, response_with("accept-ranges", "bytes")), true},
        {"a server's own capitals", http_headers(200, response_with("ACCEPT-RANGES", "Bytes")), true},
        {"bytes among other units", http_headers(200, response_with("Accept-Ranges", "pages, bytes")), true},
        {"none", http_headers(200, response_with("Accept-Ranges", "none")), false},
        {"the header twice, bytes the second time", http_headers(200, response_with_each("accept-ranges", {"none", "bytes"})), true},
        {"the header twice, never bytes", http_headers(200, response_with_each("accept-ranges", {"none", "none"})), false},
        {"no such header", http_headers(200, gst_structure_new("response-headers", "Content-Type", G_TYPE_STRING, "video/mp2t", nullptr)),
         false},
        {"no response headers at all", http_headers(200, nullptr), false},
        {"a range answered without the header", http_headers(206, gst_structure_new_empty("response-headers")), true},
        {"a range answered, the header saying none", http_headers(206, response_with("Accept-Ranges", "none")), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(answers_ranges(r.headers), r.ranges);
        // Each row owns its headers structure, which is freed once it has been checked.
        gst_structure_free(r.headers);
    }
}

TEST(FilmClock, KeepsTheFirstStreamThatCarriesAClockAndIgnoresTheOthers) {
    // A base near the 33-bit limit, so every bit of it is read.
    const std::uint64_t high = (std::uint64_t{1} << 33) - 12'345;
    FilmClock clock;
    // The packets sit at indices 0 to 4 of a read at 1,000,000. PID 0x100 gives the first
    // reference at index 1, so 0x200's at index 2 is ignored even though it reads higher. The last
    // reference lies at index 4.
    track(clock, joined({packet(0x0), with_pcr(0x100, 1000), with_pcr(0x200, 999'999), packet(0x100), with_pcr(0x100, high)}), 1'000'000);
    EXPECT_EQ(clock.pid, 0x100);
    EXPECT_EQ(clock.first, 1000u);
    EXPECT_EQ(clock.first_offset, 1'000'000u + k_packet);
    EXPECT_EQ(clock.last, high);
    EXPECT_EQ(clock.last_offset, 1'000'000u + 4 * k_packet);

    // A later read: only the first stream moves the clock on.
    track(clock, joined({with_pcr(0x200, high + 1), with_pcr(0x100, high + 2)}), 2'000'000);
    EXPECT_EQ(clock.last, high + 2);
    EXPECT_EQ(clock.last_offset, 2'000'000u + k_packet);
    EXPECT_EQ(clock.first, 1000u);
}

TEST(FilmClock, AClockThatStepsBackOrAReadBehindTheLatestSaysNothing) {
    FilmClock clock;
    // 450,000 is less than 900,000, so the third packet does not replace the latest reference. The
    // last offset stays at index 1, 188.
    track(clock, joined({with_pcr(0x100, 90'000), with_pcr(0x100, 900'000), with_pcr(0x100, 450'000)}), 0);
    EXPECT_EQ(clock.last, 900'000u);
    EXPECT_EQ(clock.last_offset, k_packet);
    // The film's start read again after a seek back, however its clock reads.
    track(clock, joined({with_pcr(0x100, 2'000'000)}), 0);
    EXPECT_EQ(clock.last, 900'000u);
    EXPECT_EQ(clock.last_offset, k_packet);
}

TEST(FilmClock, FindsThePacketsInAReadThatStartsMidPacket) {
    struct Row {
        const char* what;
        std::vector<std::uint8_t> junk;
    };
    // The junk comes before the first whole packet, and the last row holds 0x47 bytes that are not
    // 188 apart. In every row, the expected offsets shift by exactly the junk's length.
    const Row rows[] = {
        {"no junk", {}},
        {"the tail of a packet", std::vector<std::uint8_t>(100, 0xff)},
        {"junk with sync bytes in it", {0x47, 0x00, 0x12, 0x47, 0x47, 0x33}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        std::vector<std::uint8_t> bytes = r.junk;
        const auto rest = joined({packet(0x100), with_pcr(0x100, 7000), with_pcr(0x100, 8000)});
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        FilmClock clock;
        track(clock, bytes, 500);
        EXPECT_EQ(clock.pid, 0x100);
        EXPECT_EQ(clock.first, 7000u);
        EXPECT_EQ(clock.first_offset, 500 + r.junk.size() + k_packet);
        EXPECT_EQ(clock.last, 8000u);
        EXPECT_EQ(clock.last_offset, 500 + r.junk.size() + 2 * k_packet);
    }
}

TEST(FilmClock, TakesNoClockFromPacketsThatDoNotCarryOne) {
    // Byte 5 is the adaptation field's flags byte, and clearing it drops the PCR flag.
    auto no_flag = with_pcr(0x100, 7000);
    no_flag[5] = 0x00;  // adaptation field without the PCR flag
    // Byte 4 is the adaptation field's length, and a length of 1 leaves room for the flags byte
    // alone.
    auto short_field = with_pcr(0x100, 7000);
    short_field[4] = 1;  // too short to hold one
    // Byte 3 holds the adaptation-field control bits, and 0x10 marks payload only.
    auto no_adaptation = with_pcr(0x100, 7000);
    no_adaptation[3] = 0x10;  // payload only: the bytes are payload
    const auto cut = with_pcr(0x100, 7000);
    struct Row {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The 100-byte row still holds the reference's six bytes, yet a packet cut short by the read's
    // end gives no clock. The empty bytes mark the filler row, which reads 20 packets from
    // null_packets.
    const Row rows[] = {
        {"no PCR flag", no_flag},
        {"an adaptation field too short", short_field},
        {"no adaptation field", no_adaptation},
        {"a packet cut short by the read's end", std::vector<std::uint8_t>(cut.begin(), cut.begin() + 100)},
        {"filler", {}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        FilmClock clock;
        if (r.bytes.empty()) {
            GstBuffer* filler = null_packets(0, 20 * k_packet);
            GstMapInfo map;
            ASSERT_TRUE(gst_buffer_map(filler, &map, GST_MAP_READ));
            track_film_clock(clock, map.data, map.size, 0);
            gst_buffer_unmap(filler, &map);
            gst_buffer_unref(filler);
        } else {
            track(clock, r.bytes, 0);
        }
        // A pid of −1 means no stream has been taken as the clock.
        EXPECT_EQ(clock.pid, -1);
    }
}

TEST(FilmClock, SaysNoDurationUntilEnoughBytesAndSecondsLieBetweenTheReferences) {
    // The two thresholds the rows straddle: 4 MiB of bytes, and ten seconds of the 90 kHz clock,
    // 900,000 ticks.
    constexpr std::uint64_t mib4 = 4 * 1024 * 1024;
    constexpr std::uint64_t ten_seconds = 10 * 90'000;
    struct Row {
        const char* what;
        FilmClock clock;
        std::uint64_t size;
        bool known;
    };
    // The fields run in the order pid, first_offset, first, last_offset, last. A duration is said
    // only when the references lie at least 4 MiB and ten seconds apart. In the last row, a film
    // of 1000 bytes ends where its clock starts, so none is said.
    const Row rows[] = {
        {"no clock yet", FilmClock{}, k_film, false},
        {"one reference", FilmClock{0x100, 0, 1000, 0, 1000}, k_film, false},
        {"enough of both", FilmClock{0x100, 0, 0, mib4, ten_seconds}, k_film, true},
        {"a byte short", FilmClock{0x100, 0, 0, mib4 - 1, 100 * ten_seconds}, k_film, false},
        {"a tick short", FilmClock{0x100, 0, 0, 10 * mib4, ten_seconds - 1}, k_film, false},
        {"apart from where the film starts", FilmClock{0x100, 1000, 5000, 1000 + mib4, 5000 + ten_seconds}, k_film, true},
        {"a film no longer than where its clock starts", FilmClock{0x100, 1000, 0, 1000 + mib4, ten_seconds}, 1000, false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(film_clock_duration(r.clock, r.size) != 0, r.known);
    }
}

TEST(FilmClock, AConstantRateFilmLastsItsSizeOverItsRate) {
    // 752,000 bytes a second, a reference every ten packets from the first,
    // read in the demuxer's reads, which do not keep to packets.
    constexpr std::uint64_t rate = 752'000;
    // 60,000 × 188 = 11,280,000 bytes, which is exactly 15 seconds at 752,000 bytes a second. The
    // ASSERT below checks that this divides evenly.
    constexpr std::size_t packets = 60'000;
    std::vector<std::uint8_t> film;
    film.reserve(packets * k_packet);
    for (std::size_t i = 0; i < packets; ++i) {
        const std::uint64_t at = i * k_packet;
        // The reference for a packet is its byte position over the rate, in 90 kHz ticks. Packet
        // 10 at byte 1,880, for example, gets 1,880 × 90,000 / 752,000 = 225.
        const auto p = i % 10 == 0 ? with_pcr(0x100, at * 90'000 / rate) : packet(0x100);
        film.insert(film.end(), p.begin(), p.end());
    }
    const std::uint64_t size = film.size();
    ASSERT_EQ(size % rate, 0u);

    FilmClock clock;
    std::uint64_t said_at = 0;  // the bytes read when a duration was first said
    // 65,536 is not a multiple of 188, so packets straddle reads. The 172 full reads leave a last
    // one of 11,280,000 − 11,272,192 = 7,808 bytes.
    for (std::uint64_t at = 0; at < size; at += 65'536) {
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(65'536, size - at));
        track_film_clock(clock, film.data() + at, length, at);
        // Records the end of the first read after which a duration could be said.
        if (said_at == 0 && film_clock_duration(clock, size) != 0) said_at = at + length;
    }
    EXPECT_EQ(clock.first_offset, 0u);
    // The film's constant rate lets its size over that rate come out exactly, as 15 × GST_SECOND.
    EXPECT_EQ(film_clock_duration(clock, size), size / rate * GST_SECOND);
    // Ten seconds of this film are 7.52 MB: that much had to be read first.
    EXPECT_GE(said_at, 10 * rate);
}

TEST(NullPackets, FillARead) {
    // The lengths include ones that are not whole packets and two (100 and 2) shorter than one
    // packet. The buffer must hold exactly the length asked for, with the last packet cut short.
    const std::uint32_t lengths[] = {k_packet, 3 * k_packet, 1000, 100, 2, 65'536};
    for (const std::uint32_t length : lengths) {
        SCOPED_TRACE("length " + std::to_string(length));
        const std::uint64_t offset = 123'456'789;
        GstBuffer* buffer = null_packets(offset, length);
        ASSERT_EQ(gst_buffer_get_size(buffer), length);
        EXPECT_EQ(GST_BUFFER_OFFSET(buffer), offset);
        EXPECT_EQ(GST_BUFFER_OFFSET_END(buffer), offset + length);
        GstMapInfo map;
        ASSERT_TRUE(gst_buffer_map(buffer, &map, GST_MAP_READ));
        // The null-packet header: sync byte, PID 0x1fff, payload only. After it, each byte is
        // 0xff. Because the check uses i % 188, each packet, even a cut last one, must start with
        // these four bytes.
        const std::uint8_t head[] = {0x47, 0x1f, 0xff, 0x10};
        std::size_t wrong = 0;
        for (std::size_t i = 0; i < map.size; ++i) {
            const std::size_t in_packet = i % k_packet;
            const std::uint8_t expected = in_packet < sizeof head ? head[in_packet] : 0xff;
            if (map.data[i] != expected) ++wrong;
        }
        EXPECT_EQ(wrong, 0u);
        gst_buffer_unmap(buffer, &map);
        gst_buffer_unref(buffer);
    }
}
