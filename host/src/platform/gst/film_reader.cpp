#include "platform/gst/film_reader.hpp"

#include "platform/gst/around.hpp"
#include "platform/gst/download_reads.hpp"
#include "platform/gst/ts_packets.hpp"

#include <algorithm>

GST_DEBUG_CATEGORY_STATIC(velora_film_reader_debug);
#define GST_CAT_DEFAULT velora_film_reader_debug

namespace velora::platform {
namespace {

constexpr auto k_ts_packet = static_cast<guint>(k_ts_packet_bytes);
// Within the download buffer's 512 KiB, with room for the packet read.
constexpr std::uint64_t k_walk_bytes = 256 * 1024;
// How often a read held for the download looks again.
constexpr gint64 k_wait_step_us = 100'000;
// How far the duration by the film's clock moves before the player is told
// again, and how often at most.
constexpr std::uint64_t k_retell_share = 100;  // a hundredth
constexpr gint64 k_retell_us = 2'000'000;
// How often, while the duration is an estimate, the download buffer is asked
// whether it holds the whole film yet: a question, not a read, each time.
constexpr gint64 k_whole_check_us = 1'000'000;
// The film's tables and first clock reference lie in its first packets.
constexpr std::uint64_t k_layout_bytes = 4 * 1024 * 1024;
// A key frame search gives up past what a seek's picture could wait for:
// some 40 s of a 6 Mbit/s film.
constexpr std::uint64_t k_search_bytes = 32 * 1024 * 1024;

// Takes a lock for a scope.
class Locked {
public:
    explicit Locked(GMutex& m) : m_mutex(m) { g_mutex_lock(&m_mutex); }
    ~Locked() { g_mutex_unlock(&m_mutex); }
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;

private:
    GMutex& m_mutex;
};

// The response headers of the source feeding `element`: WebKit's (and
// souphttpsrc's) source keeps them as a sticky event on its pad, and the
// source is a child of one of the bins around the element. Null when there
// are none (a file, or no HTTP).
GstStructure* upstream_http_headers(GstElement* element) {
    GstStructure* found = nullptr;
    for_each_around(element, [&found](GstElement* around) {
        GstPad* pad = gst_element_get_static_pad(around, "src");
        for (guint i = 0; pad != nullptr && found == nullptr; ++i) {
            GstEvent* event = gst_pad_get_sticky_event(pad, GST_EVENT_CUSTOM_DOWNSTREAM_STICKY, i);
            if (event == nullptr) break;
            const GstStructure* s = gst_event_get_structure(event);
            if (s != nullptr && gst_structure_has_name(s, "http-headers")) found = gst_structure_copy(s);
            gst_event_unref(event);
        }
        if (pad != nullptr) gst_object_unref(pad);
        return found == nullptr;
    });
    return found;
}

}  // namespace

FilmReader::FilmReader(GstElement* element, GstPad* sink) : m_element(element), m_sink(sink) {
    static const bool debug_ready = [] {
        GST_DEBUG_CATEGORY_INIT(velora_film_reader_debug, "velorafilmreader", 0, "How Velora's TS demuxer reads a film");
        return true;
    }();
    (void)debug_ready;
    g_mutex_init(&m_lock);
    g_cond_init(&m_woken);
}

FilmReader::~FilmReader() {
    gst_buffer_replace(&m_tail, nullptr);
    g_mutex_clear(&m_lock);
    g_cond_clear(&m_woken);
}

void FilmReader::reset() {
    Locked hold(m_lock);
    m_film = FilmReadState{};
    m_headers_read = false;
    gst_buffer_replace(&m_tail, nullptr);
    m_known = false;
    m_known_start = m_known_end = 0;
    m_clock = FilmClock{};
    m_told_duration = 0;
    m_told_at = 0;
    m_whole_checked_at = 0;
    m_end_read = false;
    m_layout = FilmLayout{};
    m_seek = Seek{};
    m_read_end.reset();
}

void FilmReader::set_flushing(bool flushing) {
    Locked hold(m_lock);
    m_flushing = flushing;
    g_cond_broadcast(&m_woken);
}

void FilmReader::streaming_started() {
    Locked hold(m_lock);
    m_film.scanning = false;
    gst_buffer_replace(&m_tail, nullptr);
}

// The stretch of the film the download buffer holds that `offset` lies in
// or follows: the range starting at or before it that reaches furthest.
// [0, 0) when none does. Called with the lock held.
void FilmReader::locate(std::uint64_t offset) {
    if (m_known && offset >= m_known_start && offset <= m_known_end + k_near_bytes) {
        m_film.downloaded_end = m_known_end;
        return;
    }
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    for (const HeldStretch& held : held_stretches(m_sink, true)) {
        if (held.start <= offset && held.stop > end) {
            start = held.start;
            end = held.stop;
        }
    }
    m_known = true;
    m_known_start = start;
    m_known_end = end;
    m_film.downloaded_end = end;
}

// Brings what the plan needs up to date for a read at `offset`: the film's
// length and the server's ranges once, and where the download stands
// around the read. Called with the lock held.
void FilmReader::learn(std::uint64_t offset) {
    if (m_film.size == 0) {
        gint64 size = 0;
        if (gst_pad_peer_query_duration(m_sink, GST_FORMAT_BYTES, &size) && size > 0) m_film.size = static_cast<std::uint64_t>(size);
    }
    if (!m_headers_read) {
        m_headers_read = true;
        if (GstStructure* headers = upstream_http_headers(m_element)) {
            m_film.ranges = answers_ranges(headers);
            GST_INFO_OBJECT(m_element, "the server %s byte ranges: %" GST_PTR_FORMAT, m_film.ranges ? "takes" : "ignores",
                            static_cast<gpointer>(headers));
            gst_structure_free(headers);
        }
    }
    locate(offset);
}

GstFlowReturn FilmReader::read(std::uint64_t offset, guint length, GstBuffer** buffer) {
    GstFlowReturn ret = search_key_frame(offset, length);
    if (ret == GST_FLOW_OK) ret = read_planned(offset, length, buffer, false);
    if (ret != GST_FLOW_OK) return ret;
    hide_before_key_frame(buffer, offset);
    Locked hold(m_lock);
    m_read_end = offset + gst_buffer_get_size(*buffer);
    // The demuxer takes or refuses the first frame after its start, and
    // steps back only from there: this far on, the seek is long done, and
    // no later read elsewhere is one of its.
    if (m_seek.from && offset > *m_seek.from + k_search_bytes) m_seek.accurate = false;
    return ret;
}

// `seek_start`: the first read of a seek's key frame search, which reads on
// from there: the download restarts where it is, not before it.
GstFlowReturn FilmReader::read_planned(std::uint64_t offset, guint length, GstBuffer** buffer, bool seek_start) {
    FilmRead plan = FilmRead::pass;
    {
        Locked hold(m_lock);
        learn(offset);
        plan = plan_film_read(m_film, offset);
        while (plan == FilmRead::wait && !m_flushing) {
            GST_DEBUG_OBJECT(m_element, "holding a read at %" G_GUINT64_FORMAT " for the download at %" G_GUINT64_FORMAT, offset,
                             m_film.downloaded_end);
            g_cond_wait_until(&m_woken, &m_lock, g_get_monotonic_time() + k_wait_step_us);
            m_known = false;  // asks the download buffer again
            locate(offset);
            plan = plan_film_read(m_film, offset);
        }
        if (m_flushing) return GST_FLOW_FLUSHING;
    }
    if (plan == FilmRead::fetch_before && seek_start) plan = FilmRead::pass;
    switch (plan) {
    case FilmRead::pass:
    case FilmRead::wait:
        return pull(offset, length, buffer);
    case FilmRead::fetch_before:
        return fetch_before(offset, length, buffer);
    case FilmRead::filler:
        GST_DEBUG_OBJECT(m_element, "null packets for a read at %" G_GUINT64_FORMAT, offset);
        *buffer = null_packets(offset, length);
        return GST_FLOW_OK;
    case FilmRead::fetch_tail:
        return fetch_tail(offset, length, buffer);
    case FilmRead::from_tail:
        if ((*buffer = from_tail(offset, length)) == nullptr) return GST_FLOW_EOS;
        return GST_FLOW_OK;
    }
    return GST_FLOW_ERROR;
}

void FilmReader::seek_requested(GstEvent* event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType type = GST_SEEK_TYPE_NONE;
    gint64 target = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &type, &target, nullptr, nullptr);
    const guint32 seqnum = gst_event_get_seqnum(event);
    Locked hold(m_lock);
    if (seqnum == m_seek.seqnum) return;
    m_seek = Seek{};
    m_seek.seqnum = seqnum;
    m_seek.accurate = format == GST_FORMAT_TIME && (flags & GST_SEEK_FLAG_ACCURATE) != 0 && type == GST_SEEK_TYPE_SET && target >= 0 && rate > 0;
    if (m_seek.accurate) m_seek.target = static_cast<std::uint64_t>(target);
}

// At a new start of the demuxer's reads after an accurate seek, the film is
// read on from there to the target for the key frame, before the demuxer
// gets its read: the data has to come for the picture anyway. A start
// further back than the last one (the demuxer stepped back: the first frame
// it met was no key frame) is searched up to the last one. The search
// reads as the demuxer does, `step` bytes at a time: a read waits for all
// of its bytes, and one reaching further than the demuxer's would wait for
// download the picture does not need yet.
GstFlowReturn FilmReader::search_key_frame(std::uint64_t offset, guint step) {
    std::optional<std::uint64_t> until;
    bool first = false;
    std::uint64_t target = 0;
    std::uint64_t size = 0;
    guint32 seqnum = GST_SEQNUM_INVALID;
    FilmLayout layout;
    {
        Locked hold(m_lock);
        if (!m_seek.accurate || m_film.scanning || m_film.size == 0 || !m_layout.known() || m_read_end == offset) return GST_FLOW_OK;
        first = !m_seek.from;
        if (m_seek.from && offset < *m_seek.from) until = m_seek.from;
        target = m_seek.target;
        size = m_film.size;
        seqnum = m_seek.seqnum;
        layout = m_layout;
    }
    KeyFrameSearch search(layout, target, offset, until);
    step = std::max(step, k_ts_packet);
    for (std::uint64_t at = offset; !search.done();) {
        if (at >= size) {
            search.end();
            break;
        }
        // Past this, the demuxer reads on as it would have.
        if (at - offset >= k_search_bytes) break;
        GstBuffer* part = nullptr;
        const GstFlowReturn ret = read_planned(at, static_cast<guint>(std::min<std::uint64_t>(step, size - at)), &part, first && at == offset);
        if (ret == GST_FLOW_EOS) {
            search.end();
            break;
        }
        if (ret != GST_FLOW_OK) return ret;
        GstMapInfo map;
        const bool mapped = gst_buffer_map(part, &map, GST_MAP_READ);
        const std::size_t got = mapped ? map.size : 0;
        if (mapped) {
            search.feed(map.data, map.size);
            gst_buffer_unmap(part, &map);
        }
        gst_buffer_unref(part);
        // Nothing more to read: what was read decides.
        if (got == 0) {
            search.end();
            break;
        }
        at += got;
    }
    Locked hold(m_lock);
    // A newer seek came meanwhile: this search is not its.
    if (m_seek.seqnum != seqnum) return GST_FLOW_OK;
    m_seek.from = offset;
    m_seek.key_frame = search.done() ? search.key_frame() : std::nullopt;
    m_seek.hidden = m_seek.key_frame ? search.hidden() : std::vector<HiddenPacket>{};
    if (m_seek.key_frame) {
        GST_INFO_OBJECT(m_element, "a seek to %" GST_TIME_FORMAT ": the demuxer starts at %" G_GUINT64_FORMAT ", its key frame at %" G_GUINT64_FORMAT,
                        GST_TIME_ARGS(target), offset, *m_seek.key_frame);
    } else {
        GST_INFO_OBJECT(m_element, "a seek to %" GST_TIME_FORMAT ": no key frame from %" G_GUINT64_FORMAT " on%s", GST_TIME_ARGS(target), offset,
                        until ? " up to where it started before" : "");
    }
    return GST_FLOW_OK;
}

void FilmReader::hide_before_key_frame(GstBuffer** buffer, std::uint64_t offset) {
    Locked hold(m_lock);
    if (!m_seek.key_frame) return;
    const std::uint64_t key = *m_seek.key_frame;
    // Past the key frame the demuxer has it: nothing is hidden any more.
    if (offset >= key) {
        m_seek.key_frame.reset();
        m_seek.hidden.clear();
        return;
    }
    const std::uint64_t size = gst_buffer_get_size(*buffer);
    if (offset + size <= *m_seek.from || m_seek.hidden.empty()) return;
    *buffer = gst_buffer_make_writable(*buffer);
    GstMapInfo map;
    if (!gst_buffer_map(*buffer, &map, GST_MAP_READWRITE)) return;
    hide_payloads(map.data, map.size, offset, m_seek.hidden);
    gst_buffer_unmap(*buffer, &map);
}

GstFlowReturn FilmReader::pull(std::uint64_t offset, guint length, GstBuffer** buffer) {
    const GstFlowReturn ret = gst_pad_pull_range(m_sink, offset, length, buffer);
    if (ret != GST_FLOW_OK) return ret;
    bool clocked = false;
    {
        Locked hold(m_lock);
        if (m_known && offset >= m_known_start && offset <= m_known_end + k_near_bytes) {
            m_known_end = std::max(m_known_end, offset + gst_buffer_get_size(*buffer));
        }
        clocked = !m_film.ranges && !m_film.scanning;
        if (!m_layout.first_pcr && offset < k_layout_bytes) {
            GstMapInfo map;
            if (gst_buffer_map(*buffer, &map, GST_MAP_READ)) {
                track_film_layout(m_layout, map.data, map.size, offset);
                gst_buffer_unmap(*buffer, &map);
            }
        }
    }
    if (clocked) follow_clock(*buffer, offset);
    return ret;
}

GstFlowReturn FilmReader::fetch_before(std::uint64_t offset, guint length, GstBuffer** buffer) {
    const std::uint64_t back = std::min(k_before_bytes, offset);
    GST_DEBUG_OBJECT(m_element, "a read at %" G_GUINT64_FORMAT " far from the download: fetching from %" G_GUINT64_FORMAT, offset, offset - back);
    // One packet there moves the download; reads a walk apart then wait for
    // it to pass, each near enough that the buffer does not seek again.
    for (std::uint64_t at = offset - back; at < offset; at += k_walk_bytes) {
        GstBuffer* packet = nullptr;
        const GstFlowReturn ret = pull(at, k_ts_packet, &packet);
        if (ret != GST_FLOW_OK) return ret;
        gst_buffer_unref(packet);
    }
    return pull(offset, length, buffer);
}

GstFlowReturn FilmReader::fetch_tail(std::uint64_t offset, guint length, GstBuffer** buffer) {
    std::uint64_t size = 0;
    {
        Locked hold(m_lock);
        size = m_film.size;
    }
    const std::uint64_t start = film_tail_start(size);
    GST_INFO_OBJECT(m_element, "fetching the film's end from %" G_GUINT64_FORMAT " in one read", start);
    GstBuffer* tail = nullptr;
    const GstFlowReturn ret = gst_pad_pull_range(m_sink, start, static_cast<guint>(size - start), &tail);
    if (ret != GST_FLOW_OK) return ret;
    {
        Locked hold(m_lock);
        gst_buffer_replace(&m_tail, tail);
        m_film.tail_fetched = true;
    }
    gst_buffer_unref(tail);
    if ((*buffer = from_tail(offset, length)) == nullptr) return GST_FLOW_EOS;
    return GST_FLOW_OK;
}

GstBuffer* FilmReader::from_tail(std::uint64_t offset, guint length) {
    Locked hold(m_lock);
    if (m_tail == nullptr) return nullptr;
    const std::uint64_t start = film_tail_start(m_film.size);
    const std::uint64_t held = gst_buffer_get_size(m_tail);
    if (offset < start || offset - start >= held) return nullptr;
    const std::uint64_t from = offset - start;
    GstBuffer* part = gst_buffer_copy_region(m_tail, GST_BUFFER_COPY_ALL, from, std::min<std::uint64_t>(length, held - from));
    GST_BUFFER_OFFSET(part) = offset;
    GST_BUFFER_OFFSET_END(part) = offset + gst_buffer_get_size(part);
    return part;
}

// Without ranges the duration comes from the film's clock as it is read
// (FilmClock); each time it has moved on, the player is told, so the
// duration it shows, and the point where it takes the film for ended,
// follow it. Once the download holds the whole film (at once from a fast
// server) its end is read from the download, and the duration is the
// film's own from then on.
void FilmReader::follow_clock(GstBuffer* buffer, std::uint64_t offset) {
    GstMapInfo map;
    if (!gst_buffer_map(buffer, &map, GST_MAP_READ)) return;
    {
        Locked hold(m_lock);
        track_film_clock(m_clock, map.data, map.size, offset);
    }
    gst_buffer_unmap(buffer, &map);
    const bool exact = read_end_when_downloaded();
    std::uint64_t estimate = 0;
    bool retell = false;
    {
        Locked hold(m_lock);
        estimate = film_clock_duration(m_clock, m_film.size);
        const gint64 now = g_get_monotonic_time();
        const std::uint64_t told = m_told_duration;
        const std::uint64_t moved = estimate > told ? estimate - told : told - estimate;
        retell = estimate != 0 && (exact || (now - m_told_at >= k_retell_us && (told == 0 || moved * k_retell_share > told)));
        if (retell) {
            m_told_duration = estimate;
            m_told_at = now;
        }
    }
    if (!retell) return;
    GST_INFO_OBJECT(m_element, "the film's duration by its clock %s: %" GST_TIME_FORMAT, exact ? "to its end" : "so far", GST_TIME_ARGS(estimate));
    // WebKit takes a new duration only from its pipeline itself.
    GstElement* top = pipeline_of(m_element);
    if (GstBus* bus = gst_element_get_bus(top)) {
        gst_bus_post(bus, gst_message_new_duration_changed(GST_OBJECT(top)));
        gst_object_unref(bus);
    }
    gst_object_unref(top);
}

// True the one time the film's end has just been read: its last clock
// reference then fixes the duration. Reading it from the download buffer,
// which holds it, asks the server for nothing.
bool FilmReader::read_end_when_downloaded() {
    std::uint64_t size = 0;
    {
        Locked hold(m_lock);
        const gint64 now = g_get_monotonic_time();
        if (m_end_read || m_film.size == 0 || m_clock.pid < 0 || now - m_whole_checked_at < k_whole_check_us) return false;
        m_whole_checked_at = now;
        // Without ranges the download is one stretch from the film's start.
        const auto held = held_stretches(m_sink, true);
        if (std::none_of(held.begin(), held.end(), [&](const HeldStretch& s) { return s.start == 0 && s.stop >= m_film.size; }))
            return false;
        size = m_film.size;
    }
    const std::uint64_t start = film_tail_start(size);
    GstBuffer* tail = nullptr;
    if (gst_pad_pull_range(m_sink, start, static_cast<guint>(size - start), &tail) != GST_FLOW_OK) return false;
    GstMapInfo map;
    const bool mapped = gst_buffer_map(tail, &map, GST_MAP_READ);
    Locked hold(m_lock);
    if (mapped) {
        track_film_clock(m_clock, map.data, map.size, start);
        gst_buffer_unmap(tail, &map);
    }
    gst_buffer_unref(tail);
    m_end_read = mapped;
    return mapped;
}

FilmReader::Duration FilmReader::answer_duration(GstQuery* query) {
    GstFormat format = GST_FORMAT_UNDEFINED;
    gst_query_parse_duration(query, &format, nullptr);
    Locked hold(m_lock);
    if (format != GST_FORMAT_TIME || m_film.ranges || m_film.size == 0) return Duration::demuxers;
    if (m_told_duration == 0) return Duration::unknown;
    gst_query_set_duration(query, GST_FORMAT_TIME, static_cast<gint64>(m_told_duration));
    return Duration::answered;
}

// A seek ahead of the download of a server that ignores ranges cannot be
// served: it goes as far as the download holds (or, where that is behind the
// picture or nothing says where the download lies in time, to where the
// picture is), so the film plays on rather than wait for the download or
// end in an error.
GstEvent* FilmReader::limit_seek(GstPad* pad, GstEvent* event) {
    gdouble rate = 1.0;
    GstFormat format = GST_FORMAT_UNDEFINED;
    GstSeekFlags flags = GST_SEEK_FLAG_NONE;
    GstSeekType type = GST_SEEK_TYPE_NONE;
    GstSeekType stop_type = GST_SEEK_TYPE_NONE;
    gint64 target = 0;
    gint64 stop = 0;
    gst_event_parse_seek(event, &rate, &format, &flags, &type, &target, &stop_type, &stop);
    {
        Locked hold(m_lock);
        if (m_film.ranges || m_film.scanning || format != GST_FORMAT_TIME || type != GST_SEEK_TYPE_SET || target < 0) return event;
    }
    // The duration as the player knows it, or else the demuxer's own guess,
    // by which it finds where a time lies in the film.
    gint64 duration = 0;
    gint64 position = 0;
    if (!gst_pad_query_duration(pad, GST_FORMAT_TIME, &duration)) {
        GstPad* demuxers = gst_ghost_pad_get_target(GST_GHOST_PAD(pad));
        if (demuxers == nullptr || !gst_pad_query_duration(demuxers, GST_FORMAT_TIME, &duration)) duration = 0;
        if (demuxers != nullptr) gst_object_unref(demuxers);
    }
    if (!gst_pad_peer_query_position(pad, GST_FORMAT_TIME, &position)) position = 0;
    gint64 limit = target;
    {
        Locked hold(m_lock);
        // Without ranges the download is one stretch from the film's start.
        m_known = false;
        locate(0);
        if (duration > 0) {
            limit = static_cast<gint64>(film_seek_limit(m_film, static_cast<std::uint64_t>(duration), static_cast<std::uint64_t>(target)));
        }
        GST_DEBUG_OBJECT(m_element, "a seek to %" GST_TIME_FORMAT ": duration %" GST_TIME_FORMAT ", position %" GST_TIME_FORMAT
                         ", downloaded to %" G_GUINT64_FORMAT " of %" G_GUINT64_FORMAT,
                         GST_TIME_ARGS(target), GST_TIME_ARGS(duration), GST_TIME_ARGS(position), m_film.downloaded_end, m_film.size);
    }
    if (duration > 0 && limit == target) return event;
    // The player waits for the seek it asked for to end; a seek that cannot
    // go forward is one to where the picture is, which it then plays on from.
    limit = duration > 0 ? std::max(limit, position) : position;
    GST_INFO_OBJECT(m_element, "a seek to %" GST_TIME_FORMAT " goes to %" GST_TIME_FORMAT ", as far as the download holds: the server takes no ranges",
                    GST_TIME_ARGS(target), GST_TIME_ARGS(limit));
    GstEvent* limited = gst_event_new_seek(rate, format, flags, type, limit, stop_type, stop);
    gst_event_set_seqnum(limited, gst_event_get_seqnum(event));
    gst_event_unref(event);
    return limited;
}

}  // namespace velora::platform
