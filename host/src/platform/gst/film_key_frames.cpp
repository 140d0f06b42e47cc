/*
 * Learns a TS film's layout from its first reads, finds the last H.264 key frame at or before a
 * seek target, and strips the payload from the video packets in front of it. track_film_layout is
 * fed the film's reads from its start until layout.known(): it finds the packet phase, then the
 * PAT, then the PMT's video stream and clock PID, then the first clock reference. A KeyFrameSearch
 * built from that layout is fed bytes in order from one start. It groups video packets into frames
 * at each unit start and keeps each frame's PTS and first bytes. As each frame closes,
 * h264_key_frame judges it, and the latest qualifying frame wins. hidden() then lists the video
 * packets before that frame, and hide_payloads rewrites any of them that a read buffer holds into
 * adaptation-field-only packets.
 */
#include "platform/gst/film_key_frames.hpp"

#include "platform/gst/ts_packets.hpp"

#include <algorithm>
#include <array>

namespace velora::platform {
namespace {

// How much of a frame's data is kept to tell a key frame by: its parameter
// sets and messages come before the picture, a few hundred bytes mostly.
constexpr std::size_t k_frame_start_bytes = 4096;
// Ticks per second of PES time stamps and clock references, and nanoseconds per second, for
// turning the seek target into ticks.
constexpr std::uint64_t k_clock_hz = 90'000;
constexpr std::uint64_t k_ns = 1'000'000'000;

// Stream types of video in a program's table.
bool is_video_type(std::uint8_t type) {
    switch (type) {
    case 0x01:  // MPEG-1
    case 0x02:  // MPEG-2
    case 0x10:  // MPEG-4 part 2
    case 0x1b:  // H.264
    case 0x24:  // H.265
        return true;
    default:
        return false;
    }
}
constexpr std::uint8_t k_type_h264 = 0x1b;

// Where a table section starts in a packet that starts one, and where its
// entries end (before its CRC); none when the section does not end in the
// packet (a film's tables are a few dozen bytes).
struct Section {
    std::size_t start = 0;
    std::size_t end = 0;
};
// The pointer field gives how many bytes to skip to the section, and section_length is 12 bits
// over the next two bytes. For example, with the payload at 4 and pointer 0, start is 5; a length
// of 13 gives end 21, and 17 once the 4 CRC bytes are dropped. The start + 8 check keeps the eight
// header bytes read later inside the packet.
std::optional<Section> section_in(const std::uint8_t* p, std::uint8_t table_id) {
    const std::size_t payload = ts_payload_start(p);
    if (!ts_has_payload(p) || payload >= k_ts_packet_bytes) return std::nullopt;
    const std::size_t start = payload + 1 + p[payload];  // past the pointer field
    if (start + 8 > k_ts_packet_bytes || p[start] != table_id) return std::nullopt;
    const std::size_t length = static_cast<std::size_t>((p[start + 1] & 0x0f) << 8) | p[start + 2];
    const std::size_t end = start + 3 + length;
    if (length < 9 || end > k_ts_packet_bytes) return std::nullopt;
    return Section{start, end - 4};
}

// Takes the low 13 bits of two bytes: 0xe1 0x00 gives (0x01 << 8) | 0x00 = 256.
int pid_at(const std::uint8_t* p) {
    return ((p[0] & 0x1f) << 8) | p[1];
}

// Entries follow the 8 header bytes, 4 bytes each: the program number, then its PID. Only the
// first non-zero program is taken; pmt_pid stays -1 when there is none.
void read_pat(FilmLayout& layout, const std::uint8_t* p) {
    const auto s = section_in(p, 0x00);
    if (!s) return;
    for (std::size_t at = s->start + 8; at + 4 <= s->end; at += 4) {
        const int program = (p[at] << 8) | p[at + 1];
        // Program 0 names the network table, not a program.
        if (program != 0) {
            layout.pmt_pid = pid_at(p + at + 2);
            return;
        }
    }
}

// The PCR PID sits at header byte 8 and program_info_length at bytes 10 and 11, whose descriptors
// are skipped. Each stream entry is 5 bytes plus its own info length. The first video stream wins;
// h264 is set only for 0x1b. Without a video stream video_pid stays -1, so a later PMT packet is
// read again.
void read_pmt(FilmLayout& layout, const std::uint8_t* p) {
    const auto s = section_in(p, 0x02);
    if (!s || s->start + 12 > s->end) return;
    const int pcr_pid = pid_at(p + s->start + 8);
    const std::size_t info = static_cast<std::size_t>((p[s->start + 10] & 0x0f) << 8) | p[s->start + 11];
    for (std::size_t at = s->start + 12 + info; at + 5 <= s->end;) {
        const std::size_t es_info = static_cast<std::size_t>((p[at + 3] & 0x0f) << 8) | p[at + 4];
        if (is_video_type(p[at])) {
            layout.pcr_pid = pcr_pid;
            layout.video_pid = pid_at(p + at + 1);
            layout.h264 = p[at] == k_type_h264;
            return;
        }
        at += 5 + es_info;
    }
}

// A PES time stamp's 33 bits, from its five bytes.
std::uint64_t pes_stamp(const std::uint8_t* b) {
    // Drops the marker bits by the shifts: 3 bits from byte 0, 8 from byte 1, 7 from byte 2, 8
    // from byte 3 and 7 from byte 4 make 33.
    return (std::uint64_t{static_cast<std::uint8_t>((b[0] >> 1) & 0x07)} << 30) | (std::uint64_t{b[1]} << 22) |
           (std::uint64_t{static_cast<std::uint8_t>(b[2] >> 1)} << 15) | (std::uint64_t{b[3]} << 7) | (b[4] >> 1);
}

// The bits of the start of a NAL unit's payload, its emulation prevention
// bytes taken out.
class NalBits {
public:
    // Keeps at most 16 bytes and drops a 0x03 that follows two zeros. For example, 00 00 03 01 is
    // held as 00 00 01. The zero count restarts after a dropped byte.
    NalBits(const std::uint8_t* data, std::size_t length) {
        int zeros = 0;
        for (std::size_t i = 0; i < length && m_size < m_bytes.size(); ++i) {
            if (zeros >= 2 && data[i] == 0x03) {
                zeros = 0;
                continue;
            }
            zeros = data[i] == 0 ? zeros + 1 : 0;
            m_bytes[m_size++] = data[i];
        }
    }

    // An unsigned Exp-Golomb number; none past the bytes held.
    std::optional<std::uint32_t> ue() {
        // Counts leading zeros up to 31, then reads that many bits. For example, 00111 has 2
        // zeros, then the bits 11 are 3, giving (1 << 2) - 1 + 3 = 6.
        int zeros = 0;
        for (;;) {
            const auto b = bit();
            if (!b) return std::nullopt;
            if (*b == 1) break;
            if (++zeros > 31) return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < zeros; ++i) {
            const auto b = bit();
            if (!b) return std::nullopt;
            value = (value << 1) | *b;
        }
        return (std::uint32_t{1} << zeros) - 1 + value;
    }

private:
    // Bits are read most significant first; there is none once every held byte is used.
    std::optional<std::uint32_t> bit() {
        if (m_bit / 8 >= m_size) return std::nullopt;
        const std::uint32_t b = (m_bytes[m_bit / 8] >> (7 - m_bit % 8)) & 1;
        ++m_bit;
        return b;
    }

    std::array<std::uint8_t, 16> m_bytes{};  // a slice header's first two fields fit many times over
    std::size_t m_size = 0;
    std::size_t m_bit = 0;
};

// A slice that starts its picture and is coded alone (I, or SI).
bool starts_intra_picture(const std::uint8_t* slice, std::size_t length) {
    NalBits bits(slice, length);
    const auto first_macroblock = bits.ue();
    const auto type = bits.ue();
    return first_macroblock && type && *first_macroblock == 0 && (*type % 5 == 2 || *type % 5 == 4);
}

}  // namespace

// Each call must see the reads in order: the PAT is read only while pmt_pid is unknown, the PMT
// only while video_pid is unknown, and the loop stops once a PCR is found on the PCR PID.
void track_film_layout(FilmLayout& layout, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    std::size_t at = 0;
    if (layout.phase < 0) {
        while (at + k_ts_packet_bytes <= length && !ts_packet_at(data, length, at)) ++at;
        if (at + k_ts_packet_bytes > length) return;
        // Phase is the packet start modulo 188, found once in the first read where ts_packet_at
        // accepts a position.
        layout.phase = static_cast<int>((offset + at) % k_ts_packet_bytes);
    }
    // Moves to the first packet boundary in this read. For example, phase 4 and offset 1000 give
    // 1000 % 188 = 60 and (4 + 188 - 60) % 188 = 132; 1132 % 188 is 4.
    at = static_cast<std::size_t>((static_cast<std::uint64_t>(layout.phase) + k_ts_packet_bytes - offset % k_ts_packet_bytes) % k_ts_packet_bytes);
    for (; at + k_ts_packet_bytes <= length && !layout.first_pcr; at += k_ts_packet_bytes) {
        const std::uint8_t* p = data + at;
        if (p[0] != k_ts_sync) continue;
        const int pid = ts_pid(p);
        if (pid == 0 && ts_unit_start(p) && layout.pmt_pid < 0) {
            read_pat(layout, p);
        } else if (pid == layout.pmt_pid && ts_unit_start(p) && layout.video_pid < 0) {
            read_pmt(layout, p);
        } else if (pid == layout.pcr_pid) {
            layout.first_pcr = ts_pcr(p);
        }
    }
}

// A start code is 00 00 01, and the NAL type is the low 5 bits of the next byte. SPS and PPS must
// both come before the first slice, because the first slice settles the answer.
bool h264_key_frame(const std::uint8_t* data, std::size_t length) {
    constexpr int k_slice = 1;
    constexpr int k_slice_partition_a = 2;
    constexpr int k_idr_slice = 5;
    constexpr int k_sps = 7;
    constexpr int k_pps = 8;
    bool sps = false;
    bool pps = false;
    for (std::size_t i = 0; i + 3 < length; ++i) {
        if (data[i] != 0 || data[i + 1] != 0 || data[i + 2] != 1) continue;
        const std::size_t nal = i + 3;
        const int type = data[nal] & 0x1f;
        if (type == k_sps) sps = true;
        if (type == k_pps) pps = true;
        // The picture's first slice settles it: what follows is the picture.
        if (type == k_idr_slice) return sps && pps;
        if (type == k_slice || type == k_slice_partition_a) return sps && pps && starts_intra_picture(data + nal + 1, length - nal - 1);
        // Resumes past the NAL header byte; the loop's ++i moves on from there.
        i = nal;
    }
    return false;
}

// Splits the conversion so target * 90,000 cannot overflow. For example, 2.5e9 ns gives 2 * 90,000
// + 500,000,000 * 90,000 / 1e9 = 225,000 ticks.
KeyFrameSearch::KeyFrameSearch(const FilmLayout& layout, std::uint64_t target, std::uint64_t from, std::optional<std::uint64_t> until)
    : m_layout(layout), m_target(target / k_ns * k_clock_hz + target % k_ns * k_clock_hz / k_ns), m_until(until), m_at(from) {
    // An unknown layout (no video, not H.264, or no clock reference yet) leaves the search done at
    // once, with no key frame.
    m_done = !layout.known();
}

std::uint64_t KeyFrameSearch::ticks_since_start(std::uint64_t stamp) const {
    // The mask makes a stamp after the clock wraps still count forward from the first clock
    // reference.
    return (stamp - *m_layout.first_pcr) & k_ts_clock_mask;
}

// m_at follows the film offset of each byte fed. A packet split across feeds is completed first,
// and bytes up to the next phase boundary are skipped.
void KeyFrameSearch::feed(const std::uint8_t* data, std::size_t length) {
    std::size_t i = 0;
    if (!m_partial.empty()) {
        const std::size_t take = std::min(k_ts_packet_bytes - m_partial.size(), length);
        m_partial.insert(m_partial.end(), data, data + take);
        i = take;
        m_at += take;
        if (m_partial.size() < k_ts_packet_bytes) return;
        // The completed packet began 188 bytes before m_at.
        take_packet(m_partial.data(), m_at - k_ts_packet_bytes);
        m_partial.clear();
    }
    while (i < length && !m_done) {
        const auto skip = static_cast<std::size_t>(
            (static_cast<std::uint64_t>(m_layout.phase) + k_ts_packet_bytes - m_at % k_ts_packet_bytes) % k_ts_packet_bytes);
        if (skip > 0) {
            const std::size_t step = std::min(skip, length - i);
            i += step;
            m_at += step;
            continue;
        }
        if (length - i < k_ts_packet_bytes) {
            m_partial.assign(data + i, data + length);
            m_at += length - i;
            return;
        }
        take_packet(data + i, m_at);
        i += k_ts_packet_bytes;
        m_at += k_ts_packet_bytes;
    }
}

void KeyFrameSearch::end() {
    close_frame();
    m_done = true;
}

void KeyFrameSearch::take_packet(const std::uint8_t* p, std::uint64_t offset) {
    // Only the video PID counts; a packet not starting with the sync byte is ignored.
    if (m_done || p[0] != k_ts_sync || ts_pid(p) != m_layout.video_pid) return;
    const std::size_t payload = ts_payload_start(p);
    std::size_t data = payload;
    if (ts_unit_start(p)) {
        // A unit start ends the previous frame before `until` is checked, so the last frame before
        // `until` is still judged.
        close_frame();
        if (m_until && offset >= *m_until) {
            m_done = true;
            return;
        }
        m_in_frame = true;
        m_frame_offset = offset;
        m_frame_pts.reset();
        m_frame_start.clear();
        const std::uint8_t* pes = p + payload;
        // Byte 7's top two bits say whether a PTS (2) or both PTS and DTS (3) follow; byte 8 is
        // the length of the header data after byte 9.
        if (payload + 9 <= k_ts_packet_bytes && pes[0] == 0 && pes[1] == 0 && pes[2] == 1) {
            const std::uint8_t stamps = pes[7] >> 6;
            data = payload + 9 + pes[8];
            std::optional<std::uint64_t> decode;
            // The PTS doubles as the decode time unless a DTS follows it.
            if ((stamps & 0x2) != 0 && payload + 14 <= k_ts_packet_bytes) decode = m_frame_pts = pes_stamp(pes + 9);
            if (stamps == 0x3 && payload + 19 <= k_ts_packet_bytes) decode = pes_stamp(pes + 14);
            // Frames come in decoding order: from one decoded after the
            // target on, none is shown at or before it.
            if (decode && ticks_since_start(*decode) > m_target) {
                m_done = true;
                return;
            }
        } else {
            // Without a PES start code no frame bytes are kept, so the frame cannot qualify.
            data = k_ts_packet_bytes;
        }
    }
    // Each video packet is recorded in offset order, keeping its adaptation field's length byte
    // for hide_payloads.
    m_packets.push_back(HiddenPacket{offset, ts_has_adaptation(p) ? p[4] : -1});
    if (m_in_frame && ts_has_payload(p) && data < k_ts_packet_bytes && m_frame_start.size() < k_frame_start_bytes) {
        const std::size_t take = std::min(k_ts_packet_bytes - data, k_frame_start_bytes - m_frame_start.size());
        m_frame_start.insert(m_frame_start.end(), p + data, p + data + take);
    }
}

void KeyFrameSearch::close_frame() {
    // A later frame that qualifies overwrites m_key, so the last one at or before the target is
    // kept.
    if (m_in_frame && m_frame_pts && ticks_since_start(*m_frame_pts) <= m_target && h264_key_frame(m_frame_start.data(), m_frame_start.size())) {
        m_key = m_frame_offset;
    }
    m_in_frame = false;
}

std::vector<HiddenPacket> KeyFrameSearch::hidden() const {
    std::vector<HiddenPacket> out;
    if (!m_key) return out;
    for (const HiddenPacket& h : m_packets) {
        // m_packets is in offset order, so the packets end at the key frame.
        if (h.offset >= *m_key) break;
        out.push_back(h);
    }
    return out;
}

void hide_payloads(std::uint8_t* data, std::size_t length, std::uint64_t offset, const std::vector<HiddenPacket>& hidden) {
    // An adaptation field filling the packet: 183 bytes after its length byte.
    constexpr std::uint8_t k_whole_packet = 183;
    const std::uint64_t end = offset + length;
    // hidden is in offset order. The search finds the first packet that ends after the read's
    // start.
    auto it = std::lower_bound(hidden.begin(), hidden.end(), offset, [](const HiddenPacket& h, std::uint64_t at) {
        return h.offset + k_ts_packet_bytes <= at;
    });
    for (; it != hidden.end() && it->offset < end; ++it) {
        // Clips each packet to the read. For example, a read at 1000 and a packet at 900 give
        // first = 100, and last is the lesser of 188 and end - 900.
        const std::size_t first = offset > it->offset ? static_cast<std::size_t>(offset - it->offset) : 0;
        const std::size_t last = static_cast<std::size_t>(std::min<std::uint64_t>(k_ts_packet_bytes, end - it->offset));
        for (std::size_t j = first; j < last; ++j) {
            std::uint8_t& b = data[it->offset + j - offset];
            if (j == 1) b = static_cast<std::uint8_t>(b & ~0x40);           // no unit starts here
            if (j == 3) b = static_cast<std::uint8_t>((b & 0xcf) | 0x20);   // adaptation field only
            if (j == 4) b = k_whole_packet;
            if (j == 5 && it->adaptation < 1) b = 0x00;                     // a new field: no flags
            // The old field's flags and contents stay; the rest is stuffing.
            if (j >= 6 && static_cast<int>(j) > 4 + it->adaptation) b = 0xff;
        }
    }
}

}  // namespace velora::platform
