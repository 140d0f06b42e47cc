#include "platform/gst/ts_demux.hpp"

#include "platform/gst/around.hpp"
#include "platform/gst/film_reader.hpp"

#include <algorithm>
#include <string_view>

// WebKit builds its media pipeline from playbin; a TS reaches tsdemux
// through decodebin, which takes every pad the demuxer adds. Two things a
// TS from a broadcaster commonly carries break WebKitGTK 2.50 on
// GStreamer 1.22 there:
//
// - Bitmap subtitles (DVB subtitles above all, on most European channels).
//   playbin hands them to WebKit's text sink, which only takes text: the
//   demuxer stops with not-negotiated. A plain TS then hangs the web
//   process for good (the page stops answering), and HLS made of such
//   segments fails with an error. WebKit could not show them anyway.
// - WebKit's on-disk buffering of a film (a TS with a Content-Length).
//   The demuxer reads the end of the file for the duration before it
//   plays; the download buffer then reports itself short of data, WebKit
//   pauses the film to buffer, and when the download has already ended no
//   report comes to start it again: the film stays on its first frame.
//   Measured on a fast server: every TS film above a few megabytes.
// - A film's reads, seeks and duration: the demuxer's search for the
//   duration at the end raced the download buffer, its search for a key
//   frame after a seek cost a request a step, and a server without byte
//   ranges failed the film (gst/film_plan.hpp, film_reader.hpp); and
//   an accurate seek started from a key frame seconds before its target,
//   often one or two further back than that (gst/film_key_frames.hpp).

GST_DEBUG_CATEGORY_STATIC(velora_ts_demux_debug);
#define GST_CAT_DEFAULT velora_ts_demux_debug

namespace velora::platform {
namespace {

struct VeloraTsDemux {
    GstBin parent;
    GstElement* demux;    // owned by the bin
    GstPad* sink;         // the ghost of the demuxer's sink pad; owned by the element
    FilmReader* reader;   // owned
};

struct VeloraTsDemuxClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(VeloraTsDemux, velora_ts_demux, GST_TYPE_BIN)

// Where the ghost of a demuxer pad is kept, on the demuxer pad.
constexpr const char* k_ghost_key = "velora-ghost";
// Where a source ghost keeps its own event and query functions, which ours call.
constexpr const char* k_forward_event_key = "velora-forward-event";
constexpr const char* k_forward_query_key = "velora-forward-query";
constexpr std::string_view k_bitmap_subtitles = "subpicture_";

GstStaticPadTemplate sink_template =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/mpegts, systemstream = (boolean) true"));

// The same names as tsdemux's own source pads, so its pads keep their
// names and templates outside the bin; caps are whatever the stream is.
GstStaticPadTemplate video_template =
    GST_STATIC_PAD_TEMPLATE("video_%01x_%05x", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate audio_template =
    GST_STATIC_PAD_TEMPLATE("audio_%01x_%05x", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);
GstStaticPadTemplate private_template =
    GST_STATIC_PAD_TEMPLATE("private_%01x_%05x", GST_PAD_SRC, GST_PAD_SOMETIMES, GST_STATIC_CAPS_ANY);

VeloraTsDemux* as_self(gpointer p) {
    return G_TYPE_CHECK_INSTANCE_CAST(p, velora_ts_demux_get_type(), VeloraTsDemux);
}

gboolean film_src_event(GstPad* pad, GstObject* parent, GstEvent* event);
gboolean film_src_query(GstPad* pad, GstObject* parent, GstQuery* query);

// A stream kept back: its data is dropped at the demuxer's pad, which
// counts as delivered, so the demuxer's other streams flow on.
GstPadProbeReturn drop(GstPad*, GstPadProbeInfo*, gpointer) {
    return GST_PAD_PROBE_DROP;
}

GstPadTemplate* own_template_for(VeloraTsDemux* self, GstPad* pad) {
    GstPadTemplate* theirs = gst_pad_get_pad_template(pad);
    if (theirs == nullptr) return nullptr;
    GstPadTemplate* ours =
        gst_element_class_get_pad_template(GST_ELEMENT_GET_CLASS(self), GST_PAD_TEMPLATE_NAME_TEMPLATE(theirs));
    gst_object_unref(theirs);
    return ours;
}

void on_pad_added(GstElement*, GstPad* pad, gpointer data) {
    VeloraTsDemux* self = as_self(data);
    const std::string_view name = GST_PAD_NAME(pad);
    GstPadTemplate* templ = name.starts_with(k_bitmap_subtitles) ? nullptr : own_template_for(self, pad);
    if (templ == nullptr) {
        GST_INFO_OBJECT(self, "keeping back %s", GST_PAD_NAME(pad));
        gst_pad_add_probe(pad, GST_PAD_PROBE_TYPE_DATA_DOWNSTREAM, drop, nullptr, nullptr);
        return;
    }
    self->reader->streaming_started();
    GstPad* ghost = gst_ghost_pad_new_from_template(GST_PAD_NAME(pad), pad, templ);
    g_object_set_data(G_OBJECT(ghost), k_forward_event_key, reinterpret_cast<gpointer>(GST_PAD_EVENTFUNC(ghost)));
    gst_pad_set_event_function(ghost, film_src_event);
    g_object_set_data(G_OBJECT(ghost), k_forward_query_key, reinterpret_cast<gpointer>(GST_PAD_QUERYFUNC(ghost)));
    gst_pad_set_query_function(ghost, film_src_query);
    g_object_set_data(G_OBJECT(pad), k_ghost_key, ghost);
    gst_pad_set_active(ghost, TRUE);
    gst_element_add_pad(GST_ELEMENT(self), ghost);
}

void on_pad_removed(GstElement*, GstPad* pad, gpointer data) {
    auto* ghost = static_cast<GstPad*>(g_object_steal_data(G_OBJECT(pad), k_ghost_key));
    if (ghost == nullptr) return;
    gst_pad_set_active(ghost, FALSE);
    gst_element_remove_pad(GST_ELEMENT(as_self(data)), ghost);
}

void on_no_more_pads(GstElement*, gpointer data) {
    gst_element_no_more_pads(GST_ELEMENT(as_self(data)));
}

// The download buffer lies upstream, a child of one of the bins around
// this element (uridecodebin's). With no buffering levels it never asks
// WebKit to pause: on a slow server the picture then waits for data, as a
// live stream does, instead of never starting again.
void steady_download_buffer(VeloraTsDemux* self) {
    for_each_around(GST_ELEMENT(self), [self](GstElement* element) {
        if (made_by(element, "downloadbuffer")) {
            GST_INFO_OBJECT(self, "no buffering levels on %s", GST_OBJECT_NAME(element));
            g_object_set(element, "high-percent", 0, nullptr);
        }
        return true;
    });
}

// The demuxer's reads, in place of the plain pass-through of its sink's ghost.
GstFlowReturn film_getrange(GstPad* pad, GstObject*, guint64 offset, guint length, GstBuffer** buffer) {
    return static_cast<VeloraTsDemux*>(gst_pad_get_element_private(pad))->reader->read(offset, length, buffer);
}

gboolean film_src_event(GstPad* pad, GstObject* parent, GstEvent* event) {
    auto* forward = reinterpret_cast<GstPadEventFunction>(g_object_get_data(G_OBJECT(pad), k_forward_event_key));
    if (GST_EVENT_TYPE(event) == GST_EVENT_SEEK) {
        FilmReader* reader = as_self(parent)->reader;
        event = reader->limit_seek(pad, event);
        reader->seek_requested(event);
    }
    return forward(pad, parent, event);
}

gboolean film_src_query(GstPad* pad, GstObject* parent, GstQuery* query) {
    if (GST_QUERY_TYPE(query) == GST_QUERY_DURATION) {
        switch (as_self(parent)->reader->answer_duration(query)) {
        case FilmReader::Duration::answered:
            return TRUE;
        case FilmReader::Duration::unknown:
            return FALSE;
        case FilmReader::Duration::demuxers:
            break;
        }
    }
    auto* forward = reinterpret_cast<GstPadQueryFunction>(g_object_get_data(G_OBJECT(pad), k_forward_query_key));
    return forward(pad, parent, query);
}

// Flushes from the demuxer (its seeks) end a read held for the download.
GstPadProbeReturn on_upstream_flush(GstPad*, GstPadProbeInfo* info, gpointer data) {
    const GstEventType type = GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info));
    if (type == GST_EVENT_FLUSH_START || type == GST_EVENT_FLUSH_STOP) as_self(data)->reader->set_flushing(type == GST_EVENT_FLUSH_START);
    return GST_PAD_PROBE_OK;
}

GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
    // By READY the element sits in its pipeline and the download buffer
    // has its settings from WebKit, which this one overrides.
    VeloraTsDemux* self = as_self(element);
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) steady_download_buffer(self);
    if (self->reader == nullptr) return GST_ELEMENT_CLASS(velora_ts_demux_parent_class)->change_state(element, transition);
    if (transition == GST_STATE_CHANGE_READY_TO_PAUSED) {
        self->reader->reset();
        self->reader->set_flushing(false);
    }
    // A read held for the download must let the demuxer's task stop.
    if (transition == GST_STATE_CHANGE_PAUSED_TO_READY) self->reader->set_flushing(true);
    return GST_ELEMENT_CLASS(velora_ts_demux_parent_class)->change_state(element, transition);
}

void velora_ts_demux_init(VeloraTsDemux* self) {
    self->demux = gst_element_factory_make("tsdemux", "demux");
    if (self->demux == nullptr) {
        // Without GStreamer's TS demuxer there is nothing to wrap; the
        // missing plugin shows as an error when the pipeline starts.
        GST_ERROR_OBJECT(self, "no tsdemux element");
        return;
    }
    gst_bin_add(GST_BIN(self), self->demux);
    GstPad* target = gst_element_get_static_pad(self->demux, "sink");
    gst_pad_add_probe(target, static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_EVENT_UPSTREAM | GST_PAD_PROBE_TYPE_EVENT_FLUSH), on_upstream_flush, self, nullptr);
    self->sink = gst_ghost_pad_new_from_template("sink", target, gst_static_pad_template_get(&sink_template));
    gst_object_unref(target);
    self->reader = new FilmReader(GST_ELEMENT(self), self->sink);
    GstPad* internal = GST_PAD(gst_proxy_pad_get_internal(GST_PROXY_PAD(self->sink)));
    gst_pad_set_element_private(internal, self);
    gst_pad_set_getrange_function(internal, film_getrange);
    gst_object_unref(internal);
    gst_element_add_pad(GST_ELEMENT(self), self->sink);
    g_signal_connect(self->demux, "pad-added", G_CALLBACK(on_pad_added), self);
    g_signal_connect(self->demux, "pad-removed", G_CALLBACK(on_pad_removed), self);
    g_signal_connect(self->demux, "no-more-pads", G_CALLBACK(on_no_more_pads), self);
}

void finalize(GObject* object) {
    delete as_self(object)->reader;
    G_OBJECT_CLASS(velora_ts_demux_parent_class)->finalize(object);
}

void velora_ts_demux_class_init(VeloraTsDemuxClass* klass) {
    G_OBJECT_CLASS(klass)->finalize = finalize;
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = change_state;
    for (GstStaticPadTemplate* t : {&sink_template, &video_template, &audio_template, &private_template})
        gst_element_class_add_static_pad_template(element_class, t);
    gst_element_class_set_static_metadata(element_class, "MPEG-TS demuxer for the webview", "Codec/Demuxer",
                                          "Demuxes MPEG-TS as tsdemux does, keeping back bitmap subtitles and reading films as a download can serve them",
                                          "Velora Player");
}

}  // namespace

gboolean register_ts_demux(GstPlugin* plugin) {
    static const bool debug_ready = [] {
        GST_DEBUG_CATEGORY_INIT(velora_ts_demux_debug, k_ts_demux_factory, 0, "Velora's MPEG-TS demuxer");
        return true;
    }();
    (void)debug_ready;
    return gst_element_register(plugin, k_ts_demux_factory, static_cast<guint>(k_ts_demux_rank), velora_ts_demux_get_type());
}

}  // namespace velora::platform
