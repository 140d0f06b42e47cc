#pragma once
// The elements around one of ours in the pipeline WebKit built: what it
// needs of them (the download buffer, the source's response) sits in the
// bins that hold it, not behind its own pads.
#include <gst/gst.h>

#include <functional>
#include <string_view>

namespace velora::platform {

// Calls `visit` on every element of every bin around `element`, from the
// innermost bin out (`element` itself among them), until it answers false.
void for_each_around(GstElement* element, const std::function<bool(GstElement*)>& visit);

// Whether `element` was made by the factory named `factory` ("downloadbuffer",
// WebKit's "webkitwebsrc"): what an element of another's is known by.
bool made_by(GstElement* element, std::string_view factory);

// The outermost bin around `element` (the pipeline), or `element` itself
// when it is in none; a new reference.
GstElement* pipeline_of(GstElement* element);

}  // namespace velora::platform
