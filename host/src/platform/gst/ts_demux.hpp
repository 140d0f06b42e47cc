#pragma once
// An MPEG-TS demuxer for the webview's media pipeline: GStreamer's own
// (tsdemux) inside a bin that keeps back what WebKit cannot take from a TS
// and would hang or fail on. Loaded into the web process as a GStreamer
// plugin (gst/plugin.cpp); nothing else in the program links it.
#include <gst/gst.h>

namespace velora::platform {

// The element's factory name.
inline constexpr const char* k_ts_demux_factory = "veloratsdemux";

// One rank above tsdemux's, so that decodebin picks this element for every
// MPEG-TS it meets: a TS address, a film in TS, the segments of HLS.
inline constexpr int k_ts_demux_rank = GST_RANK_PRIMARY + 1;

// Registers the element with `plugin`; with none, for this process alone
// (as the tests do, with the plugin not installed).
gboolean register_ts_demux(GstPlugin* plugin);

}  // namespace velora::platform
