/*
 * Decides how each read of the TS demuxer is served, limits seeks beyond a download that takes no
 * ranges, and estimates a duration from clock references. plan_film_read maps a FilmReadState and
 * an offset to a FilmRead. track_film_clock collects the first and latest PCR of one PID, and
 * film_clock_duration extrapolates from them. answers_ranges reads the HTTP header structure, and
 * null_packets builds filler buffers.
 */
#include "platform/gst/film_plan.hpp"

#include "platform/gst/ts_packets.hpp"

#include <algorithm>
#include <cstring>
#include <string_view>

namespace velora::platform {
namespace {

// Sizes are compared first, then each character after g_ascii_tolower.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return g_ascii_tolower(x) == g_ascii_tolower(y);
           });
}

// A word longer than the text never matches, and an empty word always does.
bool contains_ignoring_case(std::string_view text, std::string_view word) {
    for (std::size_t i = 0; i + word.size() <= text.size(); ++i) {
        if (equal_ignoring_case(text.substr(i, word.size()), word)) return true;
    }
    return false;
}

// Header names come as each source spells them ("Accept-Ranges" from
// WebKit, as received from souphttpsrc).
const GValue* header(const GstStructure* headers, std::string_view name) {
    // Returns the first field whose name matches without regard to case.
    const int n = gst_structure_n_fields(headers);
    for (int i = 0; i < n; ++i) {
        const char* field = gst_structure_nth_field_name(headers, static_cast<guint>(i));
        if (equal_ignoring_case(field, name)) return gst_structure_get_value(headers, field);
    }
    return nullptr;
}

}  // namespace

std::uint64_t film_tail_start(std::uint64_t size) {
    // For example, 1,000,000 bytes less 394,800 gives 605,200; a film smaller than the tail is
    // fetched from 0.
    return size > k_tail_bytes ? size - k_tail_bytes : 0;
}

FilmRead plan_film_read(const FilmReadState& state, std::uint64_t offset) {
    // A stream without a length is never pulled; nothing to plan.
    if (state.size == 0) return FilmRead::pass;
    // A read within 256 KiB past the held stretch is served by the download. With downloaded_end
    // at 0, this includes reads near the film's start.
    const bool near = offset <= state.downloaded_end + k_near_bytes;
    if (near) return FilmRead::pass;
    if (!state.scanning) return state.ranges ? FilmRead::fetch_before : FilmRead::wait;
    // The search for the last clock reference, far from the download.
    if (!state.ranges) return FilmRead::filler;
    if (offset < film_tail_start(state.size)) return FilmRead::filler;
    return state.tail_fetched ? FilmRead::from_tail : FilmRead::fetch_tail;
}

std::uint64_t film_seek_limit(const FilmReadState& state, std::uint64_t duration, std::uint64_t target) {
    // With safe as downloaded_end less 1 MiB, 51,048,576 of 100,000,000 bytes gives 50,000,000.
    // For a 600 s film that caps the seek at 300 s.
    if (state.ranges || state.size == 0 || duration == 0 || state.downloaded_end >= state.size) return target;
    const std::uint64_t safe = state.downloaded_end > k_before_bytes ? state.downloaded_end - k_before_bytes : 0;
    return std::min(target, gst_util_uint64_scale(duration, safe, state.size));
}

void track_film_clock(FilmClock& clock, const std::uint8_t* data, std::size_t length, std::uint64_t offset) {
    // Steps one byte at a time until ts_packet_at accepts a packet, then moves a packet at a time.
    for (std::size_t at = 0; at + k_ts_packet_bytes <= length;) {
        if (!ts_packet_at(data, length, at)) {
            ++at;
            continue;
        }
        const std::uint8_t* p = data + at;
        const int pid = ts_pid(p);
        const std::optional<std::uint64_t> base = ts_pcr(p);
        // Only the first PID seen carrying a PCR is followed, and its first and last start at the
        // same reference.
        if (base && (clock.pid < 0 || clock.pid == pid)) {
            const std::uint64_t where = offset + at;
            if (clock.pid < 0) {
                clock = FilmClock{pid, where, *base, where, *base};
            } else if (where > clock.last_offset && *base > clock.last) {
                // A clock that steps back (a cut, a wrap) says nothing of the rate.
                clock.last_offset = where;
                clock.last = *base;
            }
        }
        at += k_ts_packet_bytes;
    }
}

std::uint64_t film_clock_duration(const FilmClock& clock, std::uint64_t size) {
    // Enough film that its picture types even out: a few megabytes and seconds.
    constexpr std::uint64_t k_min_bytes = 4 * 1024 * 1024;
    constexpr std::uint64_t k_min_ticks = 10 * 90'000;
    const std::uint64_t bytes = clock.last_offset - clock.first_offset;
    const std::uint64_t ticks = clock.last - clock.first;
    if (clock.pid < 0 || bytes < k_min_bytes || ticks < k_min_ticks || size <= clock.first_offset) return 0;
    // Extrapolates ticks per byte from first_offset to the size, then converts 90 kHz to ns. For
    // example, 900,000 ticks over 8,000,000 bytes with size 80,000,000 gives 9,000,000 ticks, or
    // 100 s.
    return gst_util_uint64_scale(gst_util_uint64_scale(size - clock.first_offset, ticks, bytes), GST_SECOND, 90'000);
}

bool answers_ranges(const GstStructure* http_headers) {
    guint status = 0;
    // A 206 answer proves ranges without looking at headers.
    if (gst_structure_get_uint(http_headers, "http-status-code", &status) && status == 206) return true;
    const GValue* response = gst_structure_get_value(http_headers, "response-headers");
    if (response == nullptr || !GST_VALUE_HOLDS_STRUCTURE(response)) return false;
    const GValue* accept = header(gst_value_get_structure(response), "Accept-Ranges");
    if (accept == nullptr) return false;
    // A header given more than once comes as a list of its values.
    const bool many = GST_VALUE_HOLDS_ARRAY(accept) || GST_VALUE_HOLDS_LIST(accept);
    const guint n = GST_VALUE_HOLDS_ARRAY(accept) ? gst_value_array_get_size(accept) : GST_VALUE_HOLDS_LIST(accept) ? gst_value_list_get_size(accept) : 1;
    for (guint i = 0; i < n; ++i) {
        const GValue* v = !many ? accept : GST_VALUE_HOLDS_ARRAY(accept) ? gst_value_array_get_value(accept, i) : gst_value_list_get_value(accept, i);
        // Any value that holds "bytes" anywhere, in any case, counts.
        if (G_VALUE_HOLDS_STRING(v) && contains_ignoring_case(g_value_get_string(v), "bytes")) return true;
    }
    return false;
}

GstBuffer* null_packets(std::uint64_t offset, std::uint32_t length) {
    GstBuffer* buffer = gst_buffer_new_allocate(nullptr, length, nullptr);
    GstMapInfo map;
    gst_buffer_map(buffer, &map, GST_MAP_WRITE);
    // Sync byte, PID 0x1fff, payload only; the payload is stuffing.
    std::memset(map.data, 0xff, map.size);
    // Each 188-byte step gets a sync byte, PID 0x1fff and payload-only header. The min trims the
    // header of a last partial packet.
    for (std::size_t at = 0; at < map.size; at += k_ts_packet_bytes) {
        const unsigned char head[] = {0x47, 0x1f, 0xff, 0x10};
        std::memcpy(map.data + at, head, std::min(sizeof head, map.size - at));
    }
    gst_buffer_unmap(buffer, &map);
    GST_BUFFER_OFFSET(buffer) = offset;
    GST_BUFFER_OFFSET_END(buffer) = offset + length;
    return buffer;
}

}  // namespace velora::platform
