#include "platform/gst/media_requests.hpp"

#include "platform/gst/around.hpp"
#include "platform/gst/download_reads.hpp"
#include "platform/media_environment.hpp"

#include <gst/gsttracer.h>

#include <string_view>

namespace velora::platform {
namespace {

struct VeloraNoStore {
    GstTracer parent;
};

struct VeloraNoStoreClass {
    GstTracerClass parent_class;
};

G_DEFINE_TYPE(VeloraNoStore, velora_no_store, GST_TYPE_TRACER)

// WebKit's own source, the one whose requests go through its network
// process: the film or channel the page plays. (GStreamer's HLS demuxer
// fetches its playlists and segments with a downloader of its own.)
constexpr std::string_view k_webkit_source = "webkitwebsrc";

// Before the source goes to READY it has made no request; the header is
// read when it makes one. The download buffer is made by the pipeline's
// source bin once the source has answered, and reads nothing before READY.
void on_change_state(GObject*, GstClockTime, GstElement* element, GstStateChange transition) {
    if (transition != GST_STATE_CHANGE_NULL_TO_READY) return;
    if (!keep_out_of_cache(element)) hold_reads_past_download(element);
}

void velora_no_store_init(VeloraNoStore* self) {
    gst_tracing_register_hook(GST_TRACER(self), "element-change-state-pre", G_CALLBACK(on_change_state));
}

void velora_no_store_class_init(VeloraNoStoreClass*) {}

}  // namespace

bool keep_out_of_cache(GstElement* element) {
    if (!made_by(element, k_webkit_source) || g_object_class_find_property(G_OBJECT_GET_CLASS(element), "extra-headers") == nullptr) return false;
    GstStructure* headers = nullptr;
    g_object_get(element, "extra-headers", &headers, nullptr);
    if (headers == nullptr) headers = gst_structure_new_empty("extra-headers");
    if (!gst_structure_has_field(headers, k_no_store_header)) gst_structure_set(headers, k_no_store_header, G_TYPE_STRING, k_no_store_value, nullptr);
    g_object_set(element, "extra-headers", headers, nullptr);
    gst_structure_free(headers);
    return true;
}

gboolean register_media_requests(GstPlugin* plugin) {
    return gst_tracer_register(plugin, k_media_tracer, velora_no_store_get_type());
}

}  // namespace velora::platform
