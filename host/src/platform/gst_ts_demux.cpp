#include "platform/gst_ts_demux.hpp"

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

GST_DEBUG_CATEGORY_STATIC(velora_ts_demux_debug);
#define GST_CAT_DEFAULT velora_ts_demux_debug

namespace velora::platform {
namespace {

struct VeloraTsDemux {
    GstBin parent;
    GstElement* demux;  // owned by the bin
};

struct VeloraTsDemuxClass {
    GstBinClass parent_class;
};

G_DEFINE_TYPE(VeloraTsDemux, velora_ts_demux, GST_TYPE_BIN)

// Where the ghost of a demuxer pad is kept, on the demuxer pad.
constexpr const char* k_ghost_key = "velora-ghost";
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
    GstPad* ghost = gst_ghost_pad_new_from_template(GST_PAD_NAME(pad), pad, templ);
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

bool is_download_buffer(GstElement* element) {
    GstElementFactory* factory = gst_element_get_factory(element);
    return factory != nullptr && std::string_view(GST_OBJECT_NAME(factory)) == "downloadbuffer";
}

// The download buffer lies upstream, a child of one of the bins around
// this element (uridecodebin's). With no buffering levels it never asks
// WebKit to pause: on a slow server the picture then waits for data, as a
// live stream does, instead of never starting again.
void steady_download_buffer(VeloraTsDemux* self) {
    for (GstObject* up = gst_object_get_parent(GST_OBJECT(self)); up != nullptr;) {
        if (GST_IS_BIN(up)) {
            GstIterator* children = gst_bin_iterate_elements(GST_BIN(up));
            GValue item = G_VALUE_INIT;
            while (gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
                auto* element = static_cast<GstElement*>(g_value_get_object(&item));
                if (is_download_buffer(element)) {
                    GST_INFO_OBJECT(self, "no buffering levels on %s", GST_OBJECT_NAME(element));
                    g_object_set(element, "high-percent", 0, nullptr);
                }
                g_value_reset(&item);
            }
            g_value_unset(&item);
            gst_iterator_free(children);
        }
        GstObject* next = gst_object_get_parent(up);
        gst_object_unref(up);
        up = next;
    }
}

GstStateChangeReturn change_state(GstElement* element, GstStateChange transition) {
    // By READY the element sits in its pipeline and the download buffer
    // has its settings from WebKit, which this one overrides.
    if (transition == GST_STATE_CHANGE_NULL_TO_READY) steady_download_buffer(as_self(element));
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
    GstPad* sink = gst_ghost_pad_new_from_template("sink", target, gst_static_pad_template_get(&sink_template));
    gst_object_unref(target);
    gst_element_add_pad(GST_ELEMENT(self), sink);
    g_signal_connect(self->demux, "pad-added", G_CALLBACK(on_pad_added), self);
    g_signal_connect(self->demux, "pad-removed", G_CALLBACK(on_pad_removed), self);
    g_signal_connect(self->demux, "no-more-pads", G_CALLBACK(on_no_more_pads), self);
}

void velora_ts_demux_class_init(VeloraTsDemuxClass* klass) {
    GstElementClass* element_class = GST_ELEMENT_CLASS(klass);
    element_class->change_state = change_state;
    for (GstStaticPadTemplate* t : {&sink_template, &video_template, &audio_template, &private_template})
        gst_element_class_add_static_pad_template(element_class, t);
    gst_element_class_set_static_metadata(element_class, "MPEG-TS demuxer for the webview", "Codec/Demuxer",
                                          "Demuxes MPEG-TS as tsdemux does, keeping back bitmap subtitles",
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
