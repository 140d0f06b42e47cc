/*
 * Walks the parent chain by reference: each step takes a new reference on the parent and drops the
 * child's, so no bin can be freed mid-walk.
 */
#include "platform/gst/around.hpp"

namespace velora::platform {

void for_each_around(GstElement* element, const std::function<bool(GstElement*)>& visit) {
    bool going = true;
    for (GstObject* up = gst_object_get_parent(GST_OBJECT(element)); up != nullptr;) {
        if (going && GST_IS_BIN(up)) {
            GstIterator* children = gst_bin_iterate_elements(GST_BIN(up));
            GValue item = G_VALUE_INIT;
            while (going && gst_iterator_next(children, &item) == GST_ITERATOR_OK) {
                going = visit(static_cast<GstElement*>(g_value_get_object(&item)));
                g_value_reset(&item);
            }
            g_value_unset(&item);
            gst_iterator_free(children);
        }
        // The walk goes on after visit stops only to release each parent's reference.
        GstObject* next = gst_object_get_parent(up);
        gst_object_unref(up);
        up = next;
    }
}

bool made_by(GstElement* element, std::string_view factory) {
    GstElementFactory* made = gst_element_get_factory(element);
    return made != nullptr && factory == GST_OBJECT_NAME(made);
}

GstElement* pipeline_of(GstElement* element) {
    // The extra reference lets the loop release every step the same way and hands the caller its
    // own.
    GstObject* top = GST_OBJECT(gst_object_ref(element));
    while (GstObject* up = gst_object_get_parent(top)) {
        gst_object_unref(top);
        top = up;
    }
    return GST_ELEMENT(top);
}

}  // namespace velora::platform
