// The GStreamer plugin the program puts on the web process's plugin path
// (media_environment.cpp): WebKit's media pipeline finds its elements by
// rank, like GStreamer's own.
#include "platform/gst/media_requests.hpp"
#include "platform/gst/ts_demux.hpp"

namespace {

gboolean plugin_init(GstPlugin* plugin) {
    return velora::platform::register_ts_demux(plugin) && velora::platform::register_media_requests(plugin);
}

}  // namespace

GST_PLUGIN_DEFINE(GST_VERSION_MAJOR, GST_VERSION_MINOR, velora, "Velora Player's additions to the webview's media pipeline",
                  plugin_init, VELORA_PLUGIN_VERSION, "Proprietary", "Velora Player", "velora-player")
