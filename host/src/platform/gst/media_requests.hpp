#pragma once
// The media requests WebKit's source element makes, kept out of the
// network process's HTTP cache. The network process holds the body of
// every cacheable GET in memory while it loads, to store it once it ends
// (up to an eighth of the cache's capacity, hundreds of megabytes on a big
// disk). A live channel's answer never ends: a channel watched for an hour
// left hundreds of megabytes in that process, and no film or channel is
// read from the cache again. A conditional request header makes WebKit load
// the request past its cache ("no-store"), so nothing is held. Pages,
// posters and the page's own requests are not WebKit's media source and
// keep the cache.
//
// WebKit creates its source and sends its first request before any element
// of ours exists in the pipeline, so this is a GStreamer tracer, which sees
// every element change state in the web process: the source gets the
// header before it starts. The same tracer gives each download buffer its
// waiting reads (gst/download_reads.hpp), which nothing of ours sits beside
// either.
#include <gst/gst.h>

namespace velora::platform {

// The request header the source sends, and its value: an entity tag no
// server gives, so the request is answered as it would be without it.
inline constexpr const char* k_no_store_header = "If-None-Match";
inline constexpr const char* k_no_store_value = "\"velora-no-store\"";

// Adds the header to a WebKit source element's extra headers (keeping any
// it has); other elements are left alone. True when `element` is such a source.
bool keep_out_of_cache(GstElement* element);

// Registers the tracer with `plugin`: WebKit's sources get the header,
// download buffers their waiting reads.
gboolean register_media_requests(GstPlugin* plugin);

}  // namespace velora::platform
