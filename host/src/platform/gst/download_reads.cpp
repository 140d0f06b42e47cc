#include "platform/gst/download_reads.hpp"

#include "platform/gst/around.hpp"

#include <algorithm>

GST_DEBUG_CATEGORY_STATIC(velora_download_reads_debug);
#define GST_CAT_DEFAULT velora_download_reads_debug

namespace velora::platform {
namespace {

// How often a held read looks at the download again: also how soon it
// notices the pipeline stopping, which marks the pad flushing and sends
// no event.
constexpr gint64 k_wait_step_us = 100'000;
constexpr const char* k_hold_key = "velora-download-hold";

// One download buffer's reads and what they wait on. Lives as long as the
// element (its object data); the pads it names are the element's own.
struct Hold {
    Hold() {
        g_mutex_init(&lock);
        g_cond_init(&woken);
    }
    ~Hold() {
        g_mutex_clear(&lock);
        g_cond_clear(&woken);
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    GstElement* element = nullptr;
    GstPad* src = nullptr;
    GstPad* sink = nullptr;
    GMutex lock;
    GCond woken;
    bool flushing = false;  // a read's demuxer is seeking: its read gives way
    bool ended = false;     // the download has all it will get
    // Known once the source has answered (a read comes only after that).
    std::optional<bool> seekable;
};

void free_hold(gpointer data) {
    delete static_cast<Hold*>(data);
}

std::optional<bool> source_seekable(Hold& hold) {
    GstQuery* query = gst_query_new_seeking(GST_FORMAT_BYTES);
    std::optional<bool> seekable;
    if (gst_pad_peer_query(hold.sink, query)) {
        gboolean can = FALSE;
        gst_query_parse_seeking(query, nullptr, &can, nullptr, nullptr);
        seekable = can != FALSE;
    }
    gst_query_unref(query);
    return seekable;
}

std::uint64_t film_size(Hold& hold) {
    gint64 size = 0;
    return gst_pad_query_duration(hold.src, GST_FORMAT_BYTES, &size) && size > 0 ? static_cast<std::uint64_t>(size) : 0;
}

bool must_wait(Hold& hold) {
    g_mutex_lock(&hold.lock);
    const std::optional<bool> known = hold.seekable;
    g_mutex_unlock(&hold.lock);
    if (known) return !*known;
    const std::optional<bool> seekable = source_seekable(hold);
    g_mutex_lock(&hold.lock);
    hold.seekable = seekable;
    g_mutex_unlock(&hold.lock);
    if (seekable && !*seekable) GST_INFO_OBJECT(hold.element, "its source cannot seek: reads past the download wait for it");
    return seekable && !*seekable;
}

// Before each read of the download buffer's output (a blocking probe, the
// only kind called before the read; it passes the read on itself).
GstPadProbeReturn on_read(GstPad* pad, GstPadProbeInfo* info, gpointer data) {
    auto& hold = *static_cast<Hold*>(data);
    if (!must_wait(hold)) return GST_PAD_PROBE_PASS;
    const std::uint64_t offset = info->offset;
    const std::uint64_t length = info->size;
    bool told = false;
    for (;;) {
        g_mutex_lock(&hold.lock);
        const bool give_way = hold.flushing || GST_PAD_IS_FLUSHING(pad);
        const bool ended = hold.ended;
        g_mutex_unlock(&hold.lock);
        // Flushing, the download buffer answers the read itself at once.
        if (give_way || read_may_go(held_stretches(hold.src, false), offset, length, film_size(hold), ended)) break;
        if (!told) {
            GST_DEBUG_OBJECT(hold.element, "holding a read at %" G_GUINT64_FORMAT " for the download", offset);
            told = true;
        }
        g_mutex_lock(&hold.lock);
        g_cond_wait_until(&hold.woken, &hold.lock, g_get_monotonic_time() + k_wait_step_us);
        g_mutex_unlock(&hold.lock);
    }
    return GST_PAD_PROBE_PASS;
}

void set(Hold& hold, bool Hold::*flag, bool value) {
    g_mutex_lock(&hold.lock);
    hold.*flag = value;
    g_cond_broadcast(&hold.woken);
    g_mutex_unlock(&hold.lock);
}

// A demuxer's seek flushes upstream first: its held read gives way.
GstPadProbeReturn on_upstream_event(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    if (type == GST_EVENT_FLUSH_START || type == GST_EVENT_FLUSH_STOP)
        set(*static_cast<Hold*>(data), &Hold::flushing, type == GST_EVENT_FLUSH_START);
    return GST_PAD_PROBE_OK;
}

// The download's end: a held read then gets what there is (or none).
GstPadProbeReturn on_download_event(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    if (type == GST_EVENT_EOS || type == GST_EVENT_STREAM_START) set(*static_cast<Hold*>(data), &Hold::ended, type == GST_EVENT_EOS);
    return GST_PAD_PROBE_OK;
}

}  // namespace

std::vector<HeldStretch> held_stretches(GstPad* pad, bool of_peer) {
    std::vector<HeldStretch> out;
    GstQuery* query = gst_query_new_buffering(GST_FORMAT_BYTES);
    if (of_peer ? gst_pad_peer_query(pad, query) : gst_pad_query(pad, query)) {
        for (guint i = 0; i < gst_query_get_n_buffering_ranges(query); ++i) {
            gint64 start = 0;
            gint64 stop = 0;
            if (gst_query_parse_nth_buffering_range(query, i, &start, &stop) && start >= 0 && stop > start)
                out.push_back({static_cast<std::uint64_t>(start), static_cast<std::uint64_t>(stop)});
        }
    }
    gst_query_unref(query);
    return out;
}

bool read_may_go(const std::vector<HeldStretch>& held, std::uint64_t offset, std::uint64_t length, std::uint64_t size,
                 bool download_ended) {
    if (download_ended) return true;
    // Past the film's end there is nothing to wait for: the read ends it.
    if (size != 0 && offset >= size) return true;
    const std::uint64_t end = size != 0 ? std::min(offset + length, size) : offset + length;
    return std::any_of(held.begin(), held.end(), [&](const HeldStretch& s) { return s.start <= offset && s.stop >= end; });
}

bool reads_held(GstElement* element) {
    return g_object_get_data(G_OBJECT(element), k_hold_key) != nullptr;
}

bool hold_reads_past_download(GstElement* element) {
    static const bool debug_ready = [] {
        GST_DEBUG_CATEGORY_INIT(velora_download_reads_debug, "veloradownloadreads", 0, "Reads past a download that cannot seek");
        return true;
    }();
    (void)debug_ready;
    if (!made_by(element, "downloadbuffer")) return false;
    if (reads_held(element)) return true;
    GstPad* src = gst_element_get_static_pad(element, "src");
    GstPad* sink = gst_element_get_static_pad(element, "sink");
    if (src == nullptr || sink == nullptr) {
        if (src != nullptr) gst_object_unref(src);
        if (sink != nullptr) gst_object_unref(sink);
        return true;
    }
    auto* hold = new Hold();
    hold->element = element;
    hold->src = src;
    hold->sink = sink;
    g_object_set_data_full(G_OBJECT(element), k_hold_key, hold, free_hold);
    gst_pad_add_probe(src, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_PULL | GST_PAD_PROBE_TYPE_BLOCK), on_read, hold, nullptr);
    gst_pad_add_probe(src, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      on_upstream_event, hold, nullptr);
    gst_pad_add_probe(sink, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_DOWNSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH),
                      on_download_event, hold, nullptr);
    // The element holds its pads for as long as the hold lives.
    gst_object_unref(src);
    gst_object_unref(sink);
    return true;
}

}  // namespace velora::platform
