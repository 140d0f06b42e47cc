// An accurate seek's key frame, found from a TS film's packets: the film's
// layout from its first packets, what makes a frame a key frame, the search
// from where the demuxer starts, and the video packets hidden before the
// key frame. Films made here, packet by packet, so each case shows its fault.
#include "platform/gst/film_key_frames.hpp"
#include "platform/gst/ts_packets.hpp"
#include "platform/gst/ts_packet_writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using velora::platform::FilmLayout;
using velora::platform::h264_key_frame;
using velora::platform::HiddenPacket;
using velora::platform::hide_payloads;
using velora::platform::k_ts_clock_mask;
using velora::platform::k_ts_packet_bytes;
using velora::platform::KeyFrameSearch;
using velora::platform::track_film_layout;
using velora::platform::ts_has_payload;
using velora::platform::ts_pcr;
using velora::platform::ts_pid;
using velora::platform::ts_unit_start;
using velora::test::ts_packet;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr int k_pmt_pid = 0x1000;
constexpr int k_video_pid = 0x100;
constexpr int k_audio_pid = 0x101;
constexpr std::uint8_t k_h264 = 0x1b;
constexpr std::uint8_t k_h265 = 0x24;
constexpr std::uint8_t k_aac = 0x0f;
constexpr std::uint64_t k_frame_ticks = 3600;  // 25 frames a second at 90 kHz
constexpr std::uint64_t k_mux_delay = 63'000;  // 0.7 s between the clock and the first frame

// H.264 units, with their start codes.
const Bytes k_aud = {0, 0, 0, 1, 0x09, 0xf0};
const Bytes k_sps = {0, 0, 0, 1, 0x67, 0x42, 0xc0, 0x1e, 0xda, 0x01, 0x40, 0x16, 0xe8};
const Bytes k_pps = {0, 0, 0, 1, 0x68, 0xce, 0x3c, 0x80};
const Bytes k_sei = {0, 0, 1, 0x06, 0x05, 0x02, 0xaa, 0xbb, 0x80};
// Slices: the byte after the unit's header starts first_mb_in_slice and
// slice_type, both Exp-Golomb.
const Bytes k_idr = {0, 0, 1, 0x65, 0x88, 0x84, 0x21};             // first macroblock 0, type 7 (I)
const Bytes k_i_slice = {0, 0, 1, 0x41, 0x88, 0x84, 0x21};         // the same, outside an IDR
const Bytes k_p_slice = {0, 0, 1, 0x41, 0x9a, 0x21, 0x4c};         // first macroblock 0, type 5 (P)
const Bytes k_i_slice_later = {0, 0, 1, 0x41, 0x42, 0x3f, 0xff};   // first macroblock 1, type 7 (I)
const Bytes k_cut_slice = {0, 0, 1, 0x41};                         // the header and nothing of the slice

Bytes cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The five bytes of a PES time stamp; `marker` names PTS alone (2), or PTS
// (3) and DTS (1) of a pair.
void put_stamp(Bytes& out, std::uint8_t marker, std::uint64_t stamp) {
    stamp &= k_ts_clock_mask;
    out.push_back(static_cast<std::uint8_t>((marker << 4) | ((stamp >> 29) & 0x0e) | 1));
    out.push_back(static_cast<std::uint8_t>(stamp >> 22));
    out.push_back(static_cast<std::uint8_t>(((stamp >> 14) & 0xfe) | 1));
    out.push_back(static_cast<std::uint8_t>(stamp >> 7));
    out.push_back(static_cast<std::uint8_t>(((stamp << 1) & 0xfe) | 1));
}

// A film written packet by packet, with where each video frame starts.
struct Frame {
    std::uint64_t offset;
    std::uint64_t pts;  // 90 kHz
    bool key;
};

class FilmWriter {
public:
    Bytes bytes;
    std::vector<Frame> frames;

    // Program 0 first: it names the network table, not a program.
    void pat() { section(0, {0x00, 0xb0, 0x00, 0x00, 0x01, 0xc1, 0x00, 0x00, 0x00, 0x00, 0xe0, 0x10, 0x00, 0x01, static_cast<std::uint8_t>(0xe0 | (k_pmt_pid >> 8)), k_pmt_pid & 0xff}); }

    void pmt(std::uint8_t video_type, int pcr_pid = k_video_pid) {
        Bytes s = {0x02, 0x00, 0x00, 0x00, 0x01, 0xc1, 0x00, 0x00, static_cast<std::uint8_t>(0xe0 | (pcr_pid >> 8)),
                   static_cast<std::uint8_t>(pcr_pid & 0xff), 0xf0, 0x00};
        for (const auto& [type, pid] : {std::pair{k_aac, k_audio_pid}, std::pair{video_type, k_video_pid}}) {
            s.insert(s.end(), {type, static_cast<std::uint8_t>(0xe0 | (pid >> 8)), static_cast<std::uint8_t>(pid & 0xff), 0xf0, 0x00});
        }
        s[2] = static_cast<std::uint8_t>(s.size() - 3 + 4);  // section length, with the CRC
        s.insert(s.end(), 4, 0);                             // the CRC, which nothing here checks
        packet(k_pmt_pid, true, std::nullopt, cat({Bytes{0}, s}));
    }

    // A packet of the adaptation field alone, with a clock reference.
    void pcr(int pid, std::uint64_t base) { packet(pid, false, base, {}); }

    // One PES of `es`, over as many packets as it takes, a clock reference
    // in the first.
    void pes(int pid, std::uint64_t pts, std::optional<std::uint64_t> dts, const Bytes& es, std::optional<std::uint64_t> pcr = std::nullopt) {
        Bytes data = {0, 0, 1, static_cast<std::uint8_t>(pid == k_video_pid ? 0xe0 : 0xc0), 0, 0, 0x80,
                      static_cast<std::uint8_t>(dts ? 0xc0 : 0x80), static_cast<std::uint8_t>(dts ? 10 : 5)};
        put_stamp(data, dts ? 3 : 2, pts);
        if (dts) put_stamp(data, 1, *dts);
        data.insert(data.end(), es.begin(), es.end());
        bool first = true;
        for (std::size_t at = 0; at < data.size(); first = false) {
            const std::size_t room = first && pcr ? 176 : 184;
            const std::size_t take = std::min(room, data.size() - at);
            packet(pid, first, first ? pcr : std::nullopt, Bytes(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + take)));
            at += take;
        }
    }

    // The start of a film: its tables, then `count` frames of video, a key
    // frame every `gop`, each with a clock reference and a sound frame.
    void film(std::uint64_t first_pcr, int count, int gop) {
        pat();
        pmt(k_h264);
        for (int i = 0; i < count; ++i) {
            const std::uint64_t clock = first_pcr + static_cast<std::uint64_t>(i) * k_frame_ticks;
            const std::uint64_t dts = clock + k_mux_delay;
            const bool key = i % gop == 0;
            // Pictures of real proportions: a key frame many packets long,
            // the others a few.
            const Bytes es = key ? cat({k_aud, k_sps, k_pps, k_sei, k_idr, Bytes(3000, 0x5a)}) : cat({k_aud, k_p_slice, Bytes(500, 0x5a)});
            frames.push_back({bytes.size(), dts + k_frame_ticks, key});
            pes(k_video_pid, dts + k_frame_ticks, dts, es, clock);
            pes(k_audio_pid, dts, std::nullopt, Bytes(300, 0x21));
        }
    }

    std::uint64_t first_key_after(std::size_t frame) const {
        for (std::size_t i = frame; i < frames.size(); ++i) {
            if (frames[i].key) return frames[i].offset;
        }
        return bytes.size();
    }

private:
    void section(int pid, Bytes s) {
        s[2] = static_cast<std::uint8_t>(s.size() - 3 + 4);
        s.insert(s.end(), 4, 0);
        packet(pid, true, std::nullopt, cat({Bytes{0}, s}));
    }

    void packet(int pid, bool start, std::optional<std::uint64_t> pcr, const Bytes& payload) {
        const Bytes p = ts_packet(pid, start, pcr, payload, m_cc[pid]++);
        bytes.insert(bytes.end(), p.begin(), p.end());
    }

    std::uint8_t m_cc[8192] = {};
};

constexpr std::uint64_t k_first_pcr = 900'000;  // 10 s

FilmLayout layout_of(const Bytes& film) {
    FilmLayout layout;
    track_film_layout(layout, film.data(), std::min<std::size_t>(film.size(), 64 * 1024), 0);
    return layout;
}

// The seek's target for a time stamp, in nanoseconds of the demuxer's
// clock: rounded up, so that it is not a tick early.
std::uint64_t target_of(std::uint64_t pts, std::uint64_t first_pcr = k_first_pcr) {
    return (((pts - first_pcr) & k_ts_clock_mask) * 100'000 + 8) / 9;
}

// A search fed the film from `from` in pieces of `step` bytes, until done
// or the film ends.
KeyFrameSearch searched(const FilmLayout& layout, const Bytes& film, std::uint64_t target, std::uint64_t from,
                        std::optional<std::uint64_t> until = std::nullopt, std::size_t step = 192'512) {
    KeyFrameSearch search(layout, target, from, until);
    for (std::size_t at = from; at < film.size() && !search.done(); at += step) search.feed(film.data() + at, std::min(step, film.size() - at));
    if (!search.done()) search.end();
    return search;
}

std::string where(std::optional<std::uint64_t> at) {
    return at ? std::to_string(*at) : "none";
}

}  // namespace

TEST(FilmLayout, TheFirstPacketsGiveTheVideoStreamAndTheClockTheDemuxerCountsFrom) {
    FilmWriter w;
    w.film(k_first_pcr, 3, 25);
    struct Row {
        const char* what;
        Bytes film;
        std::size_t split;  // read in two at this byte; 0 for one read
        int phase;
    };
    Bytes lead = Bytes(100, 0x00);
    const Row rows[] = {
        {"one read from the start", w.bytes, 0, 0},
        {"two reads, split inside a packet", w.bytes, 1000, 0},
        {"a film that starts with a hundred bytes of something else", cat({lead, w.bytes}), 0, 100},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FilmLayout layout;
        if (r.split == 0) {
            track_film_layout(layout, r.film.data(), r.film.size(), 0);
        } else {
            track_film_layout(layout, r.film.data(), r.split, 0);
            track_film_layout(layout, r.film.data() + r.split, r.film.size() - r.split, r.split);
        }
        EXPECT_EQ(layout.phase, r.phase);
        EXPECT_EQ(layout.pmt_pid, k_pmt_pid);
        EXPECT_EQ(layout.video_pid, k_video_pid);
        EXPECT_TRUE(layout.h264);
        EXPECT_EQ(layout.pcr_pid, k_video_pid);
        EXPECT_EQ(layout.first_pcr, std::optional<std::uint64_t>{k_first_pcr});
        EXPECT_TRUE(layout.known());
    }
}

TEST(FilmLayout, WithoutH264OrBeforeItsTablesNothingIsSearched) {
    // H.265: the demuxer searches no key frame for it either.
    FilmWriter hevc;
    hevc.pat();
    hevc.pmt(k_h265);
    hevc.pcr(k_video_pid, k_first_pcr);
    EXPECT_FALSE(layout_of(hevc.bytes).h264);
    EXPECT_FALSE(layout_of(hevc.bytes).known());

    // A clock reference before the tables is not the one the demuxer
    // counts from: it learns which stream carries the clock from them.
    FilmWriter early;
    early.pcr(k_video_pid, 1);
    early.pat();
    early.pmt(k_h264);
    early.pcr(k_video_pid, k_first_pcr);
    EXPECT_EQ(layout_of(early.bytes).first_pcr, std::optional<std::uint64_t>{k_first_pcr});

    FilmWriter no_clock;
    no_clock.pat();
    no_clock.pmt(k_h264);
    EXPECT_FALSE(layout_of(no_clock.bytes).known());
}

TEST(H264KeyFrame, APictureCodedAloneAfterItsParameterSets) {
    struct Row {
        const char* what;
        Bytes data;
        bool key;
    };
    const Row rows[] = {
        // Key frames.
        {"an IDR after its parameter sets", cat({k_aud, k_sps, k_pps, k_idr}), true},
        {"messages between the sets and the picture", cat({k_sps, k_pps, k_sei, k_sei, k_idr}), true},
        {"an I slice outside an IDR (an open group of pictures)", cat({k_aud, k_sps, k_pps, k_i_slice}), true},
        // Not.
        {"a P slice, sets or not", cat({k_aud, k_sps, k_pps, k_p_slice}), false},
        {"a P slice alone", cat({k_aud, k_p_slice}), false},
        {"an IDR without its sets", cat({k_aud, k_idr}), false},
        {"an IDR with only a sequence set", cat({k_sps, k_idr}), false},
        {"an I slice that is not the picture's first", cat({k_sps, k_pps, k_i_slice_later}), false},
        {"the sets and a slice cut after its header", cat({k_sps, k_pps, k_cut_slice}), false},
        {"the sets and no picture in the bytes held", cat({k_aud, k_sps, k_pps}), false},
        {"nothing", {}, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        EXPECT_EQ(h264_key_frame(r.data.data(), r.data.size()), r.key);
    }
}

TEST(KeyFrameSearch, FindsTheLastKeyFrameAtOrBeforeTheTargetFromWhereTheDemuxerStarts) {
    FilmWriter w;
    w.film(k_first_pcr, 120, 25);  // key frames at 0, 25, 50, 75, 100
    const FilmLayout layout = layout_of(w.bytes);
    ASSERT_TRUE(layout.known());
    const auto& f = w.frames;
    struct Row {
        const char* what;
        std::uint64_t from;
        std::uint64_t target;
        std::optional<std::uint64_t> until;
        std::optional<std::uint64_t> key;
    };
    const Row rows[] = {
        {"the key frame before the target, not the one before the start", f[40].offset, target_of(f[60].pts), {}, f[50].offset},
        {"a target on a key frame's time is that key frame", f[40].offset, target_of(f[75].pts), {}, f[75].offset},
        {"a tick before it, the one before", f[40].offset, target_of(f[75].pts) - 11'112, {}, f[50].offset},
        {"several key frames after the start: the last before the target", f[10].offset, target_of(f[110].pts), {}, f[100].offset},
        {"a start inside a frame", f[40].offset + 1000, target_of(f[60].pts), {}, f[50].offset},
        // None after the start: the demuxer steps back and searches again.
        {"the last key frame before the target lies before the start", f[55].offset, target_of(f[70].pts), {}, {}},
        {"a start past the target", f[80].offset, target_of(f[70].pts), {}, {}},
        // A step back searches up to where the last search started.
        {"a step back over a key frame", f[49].offset, target_of(f[70].pts), f[55].offset, f[50].offset},
        {"a step back over none", f[51].offset, target_of(f[70].pts), f[55].offset, {}},
        // The film's end.
        {"a target past the end: the last key frame", f[90].offset, target_of(f[119].pts) + 10'000'000'000, {}, f[100].offset},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const KeyFrameSearch search = searched(layout, w.bytes, r.target, r.from, r.until);
        EXPECT_TRUE(search.done());
        EXPECT_EQ(where(search.key_frame()), where(r.key));
    }
}

TEST(KeyFrameSearch, ReadsNoFurtherThanTheFirstFrameDecodedAfterTheTarget) {
    FilmWriter w;
    w.film(k_first_pcr, 120, 25);
    const FilmLayout layout = layout_of(w.bytes);
    const auto& f = w.frames;
    KeyFrameSearch search(layout, target_of(f[60].pts), f[40].offset, std::nullopt);
    std::uint64_t fed = f[40].offset;
    for (; fed < w.bytes.size() && !search.done(); fed += k_ts_packet_bytes) search.feed(w.bytes.data() + fed, k_ts_packet_bytes);
    // Frame 60 is shown at the target and frame 61 decoded at it; frame 62
    // is the first decoded after it, and its first packet ends the search.
    EXPECT_EQ(fed, f[62].offset + k_ts_packet_bytes);
    EXPECT_EQ(where(search.key_frame()), where(f[50].offset));
}

TEST(KeyFrameSearch, FeedsOfAnySizeAndAClockThatWrapsFindTheSameKeyFrame) {
    struct Row {
        const char* what;
        std::uint64_t first_pcr;
    };
    const Row rows[] = {
        {"a clock from ten seconds", k_first_pcr},
        // The 33-bit clock wraps some two seconds into the film.
        {"a clock that wraps", k_ts_clock_mask - 180'000},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        FilmWriter w;
        w.film(r.first_pcr, 80, 25);
        const FilmLayout layout = layout_of(w.bytes);
        const std::uint64_t target = target_of(w.frames[60].pts, r.first_pcr);
        for (const std::size_t step : {std::size_t{1}, std::size_t{100}, std::size_t{187}, std::size_t{188}, std::size_t{189}, std::size_t{4096},
                                       w.bytes.size()}) {
            SCOPED_TRACE("feeds of " + std::to_string(step) + " bytes");
            const KeyFrameSearch search = searched(layout, w.bytes, target, w.frames[20].offset + 7, std::nullopt, step);
            EXPECT_EQ(where(search.key_frame()), where(w.frames[50].offset));
        }
    }
}

TEST(KeyFrameSearch, TheDemuxerMeetsTheKeyFrameFirstAndEveryClockReferenceStill) {
    FilmWriter w;
    w.film(k_first_pcr, 80, 25);
    const FilmLayout layout = layout_of(w.bytes);
    const std::uint64_t from = w.frames[30].offset + 500;  // inside a frame, not on a packet
    const KeyFrameSearch search = searched(layout, w.bytes, target_of(w.frames[70].pts), from);
    ASSERT_EQ(where(search.key_frame()), where(w.frames[50].offset));
    const std::uint64_t key = *search.key_frame();
    const std::vector<HiddenPacket> hidden = search.hidden();
    ASSERT_FALSE(hidden.empty());

    // The same bytes from reads split anywhere: a read may end inside a
    // packet, even inside its header.
    Bytes whole = w.bytes;
    hide_payloads(whole.data() + from, whole.size() - from, from, hidden);
    for (std::size_t split = from; split < key + 400; split += 61) {
        Bytes parts = w.bytes;
        hide_payloads(parts.data() + from, split - from, from, hidden);
        hide_payloads(parts.data() + split, parts.size() - split, split, hidden);
        ASSERT_EQ(parts, whole) << "split at " << split;
    }

    // What the demuxer reads from its start: the first video packet with a
    // payload starts the key frame; sound goes on as it was; every clock
    // reference is still there.
    const std::uint64_t first_packet = (from + k_ts_packet_bytes - 1) / k_ts_packet_bytes * k_ts_packet_bytes;
    std::optional<std::uint64_t> first_video;
    int clocks_before = 0;
    int clocks_after = 0;
    for (std::uint64_t at = first_packet; at + k_ts_packet_bytes <= whole.size(); at += k_ts_packet_bytes) {
        const std::uint8_t* before = w.bytes.data() + at;
        const std::uint8_t* after = whole.data() + at;
        clocks_before += ts_pcr(before) ? 1 : 0;
        clocks_after += ts_pcr(after) ? 1 : 0;
        EXPECT_EQ(ts_pcr(after), ts_pcr(before)) << "at " << at;
        EXPECT_EQ(ts_pid(after), ts_pid(before));
        if (ts_pid(after) != k_video_pid || at >= key) {
            EXPECT_TRUE(std::equal(before, before + k_ts_packet_bytes, after)) << "a packet changed at " << at;
        }
        if (ts_pid(after) == k_video_pid && ts_has_payload(after) && !first_video) first_video = at;
    }
    EXPECT_EQ(where(first_video), where(key));
    EXPECT_TRUE(ts_unit_start(whole.data() + key));
    EXPECT_EQ(clocks_after, clocks_before);
    // Nothing before the demuxer's start is touched.
    EXPECT_TRUE(std::equal(w.bytes.begin(), w.bytes.begin() + static_cast<long>(from), whole.begin()));
}

TEST(KeyFrameSearch, NoKeyFrameHidesNothing) {
    FilmWriter w;
    w.film(k_first_pcr, 80, 25);
    const FilmLayout layout = layout_of(w.bytes);
    const KeyFrameSearch search = searched(layout, w.bytes, target_of(w.frames[60].pts), w.frames[55].offset);
    EXPECT_EQ(search.key_frame(), std::nullopt);
    EXPECT_TRUE(search.hidden().empty());

    // A layout not known (not H.264): done at once, nothing found.
    KeyFrameSearch unknown(FilmLayout{}, target_of(w.frames[60].pts), 0, std::nullopt);
    EXPECT_TRUE(unknown.done());
    EXPECT_EQ(unknown.key_frame(), std::nullopt);
}
