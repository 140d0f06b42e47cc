// WebKit's media requests kept out of its HTTP cache: the header given to
// WebKit's source element and to no other, and the tracer that gives it,
// loaded from the built plugin by the environment the program hands the
// web process, alongside a tracer of the user's own.
//
// A stand-in for WebKit's source: WebKit registers its element only inside
// its web process. It has what the tracer goes by, the factory name and a
// boxed "extra-headers" structure that is copied in and out, as WebKit's has.
// Another factory gets a subclass of it: an element's factory belongs to its
// type, so the same type under two names would answer to one of them only.
#include "platform/gst/download_reads.hpp"
#include "platform/gst/media_requests.hpp"
#include "platform/media_environment.hpp"

#include <gst/gsttracer.h>
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>

using velora::platform::k_media_tracer;
using velora::platform::k_no_store_header;
using velora::platform::k_no_store_value;
using velora::platform::keep_out_of_cache;
using velora::platform::reads_held;

namespace {

constexpr const char* k_webkit_source = "webkitwebsrc";
// The stand-in's subclass, under a name the tracer does not know.
constexpr const char* k_other_source = "velorafakehttpsrc";

struct FakeWebSrc {
    GstElement parent;
    GstStructure* extra_headers;
};

struct FakeWebSrcClass {
    GstElementClass parent_class;
};

G_DEFINE_TYPE(FakeWebSrc, fake_web_src, GST_TYPE_ELEMENT)

enum { PROP_0, PROP_EXTRA_HEADERS };

FakeWebSrc* as_fake(GObject* object) {
    return G_TYPE_CHECK_INSTANCE_CAST(object, fake_web_src_get_type(), FakeWebSrc);
}

void fake_set_property(GObject* object, guint id, const GValue* value, GParamSpec* param) {
    if (id != PROP_EXTRA_HEADERS) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    FakeWebSrc* self = as_fake(object);
    if (self->extra_headers != nullptr) gst_structure_free(self->extra_headers);
    const GstStructure* s = gst_value_get_structure(value);
    self->extra_headers = s != nullptr ? gst_structure_copy(s) : nullptr;
}

void fake_get_property(GObject* object, guint id, GValue* value, GParamSpec* param) {
    if (id != PROP_EXTRA_HEADERS) {
        G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, param);
        return;
    }
    gst_value_set_structure(value, as_fake(object)->extra_headers);
}

void fake_finalize(GObject* object) {
    FakeWebSrc* self = as_fake(object);
    if (self->extra_headers != nullptr) gst_structure_free(self->extra_headers);
    G_OBJECT_CLASS(fake_web_src_parent_class)->finalize(object);
}

void fake_web_src_init(FakeWebSrc* self) {
    self->extra_headers = nullptr;
}

void fake_web_src_class_init(FakeWebSrcClass* klass) {
    GObjectClass* object_class = G_OBJECT_CLASS(klass);
    object_class->set_property = fake_set_property;
    object_class->get_property = fake_get_property;
    object_class->finalize = fake_finalize;
    g_object_class_install_property(object_class, PROP_EXTRA_HEADERS,
                                    g_param_spec_boxed("extra-headers", nullptr, nullptr, GST_TYPE_STRUCTURE,
                                                       static_cast<GParamFlags>(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS)));
    gst_element_class_set_static_metadata(GST_ELEMENT_CLASS(klass), "Stand-in for WebKit's source", "Source/Network",
                                          "Holds extra headers as WebKit's source element does", "Velora Player");
}

struct FakeOtherSrc {
    FakeWebSrc parent;
};

struct FakeOtherSrcClass {
    FakeWebSrcClass parent_class;
};

G_DEFINE_TYPE(FakeOtherSrc, fake_other_src, fake_web_src_get_type())

void fake_other_src_init(FakeOtherSrc*) {}

void fake_other_src_class_init(FakeOtherSrcClass*) {}

// An element's extra headers as field -> value; "(none)" for no structure
// at all, so a test tells "nothing set" from "an empty set".
std::map<std::string, std::string> headers_of(GstElement* element) {
    GstStructure* s = nullptr;
    g_object_get(element, "extra-headers", &s, nullptr);
    if (s == nullptr) return {{"(none)", ""}};
    std::map<std::string, std::string> out;
    for (int i = 0; i < gst_structure_n_fields(s); ++i) {
        const char* name = gst_structure_nth_field_name(s, static_cast<guint>(i));
        const GValue* v = gst_structure_get_value(s, name);
        out[name] = G_VALUE_HOLDS_STRING(v) ? g_value_get_string(v) : "(not a string)";
    }
    gst_structure_free(s);
    return out;
}

void set_headers(GstElement* element, const std::map<std::string, std::string>& headers) {
    GstStructure* s = gst_structure_new_empty("extra-headers");
    for (const auto& [name, value] : headers) gst_structure_set(s, name.c_str(), G_TYPE_STRING, value.c_str(), nullptr);
    g_object_set(element, "extra-headers", s, nullptr);
    gst_structure_free(s);
}

std::string factory_of(GstElement* element) {
    GstElementFactory* f = gst_element_get_factory(element);
    return f != nullptr ? GST_OBJECT_NAME(f) : "";
}

// Owns an element for a test.
struct Owned {
    GstElement* element;
    explicit Owned(GstElement* e) : element(e != nullptr ? GST_ELEMENT(gst_object_ref_sink(e)) : nullptr) {}
    ~Owned() {
        if (element == nullptr) return;
        gst_element_set_state(element, GST_STATE_NULL);
        gst_object_unref(element);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};

const std::map<std::string, std::string> k_none{{"(none)", ""}};

}  // namespace

TEST(KeepOutOfCache, GivesWebKitsSourceTheHeaderAndKeepsTheHeadersItHad) {
    using Headers = std::map<std::string, std::string>;
    struct Row {
        const char* what;
        bool set;  // whether the element had a structure before
        Headers before;
        Headers after;
    };
    const Row rows[] = {
        {"none before", false, {}, {{k_no_store_header, k_no_store_value}}},
        {"an empty set before", true, {}, {{k_no_store_header, k_no_store_value}}},
        {"a downloader's own", true, {{"Referer", "http://127.0.0.1/"}, {"Cache-Control", "no-cache"}},
         {{"Referer", "http://127.0.0.1/"}, {"Cache-Control", "no-cache"}, {k_no_store_header, k_no_store_value}}},
        {"the header already there", true, {{k_no_store_header, k_no_store_value}}, {{k_no_store_header, k_no_store_value}}},
        // Some other condition is already there: the request goes past the
        // cache as it is.
        {"another entity tag already there", true, {{k_no_store_header, "\"abc\""}}, {{k_no_store_header, "\"abc\""}}},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Owned source(gst_element_factory_make(k_webkit_source, nullptr));
        ASSERT_NE(source.element, nullptr);
        if (r.set) set_headers(source.element, r.before);
        EXPECT_TRUE(keep_out_of_cache(source.element));
        EXPECT_EQ(headers_of(source.element), r.after);
        // Again, as a source that goes to READY a second time would have it.
        EXPECT_TRUE(keep_out_of_cache(source.element));
        EXPECT_EQ(headers_of(source.element), r.after);
    }
}

TEST(KeepOutOfCache, LeavesEveryOtherElementAlone) {
    struct Row {
        const char* what;
        GstElement* element;
        bool has_headers;
    };
    const Row rows[] = {
        {"the stand-in's subclass under another factory", gst_element_factory_make(k_other_source, nullptr), true},
        {"GStreamer's own HTTP source, which has extra headers too", gst_element_factory_make("souphttpsrc", nullptr), true},
        {"an element without extra headers", gst_element_factory_make("fakesrc", nullptr), false},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Owned element(r.element);
        ASSERT_NE(element.element, nullptr);
        EXPECT_FALSE(keep_out_of_cache(element.element));
        if (r.has_headers) {
            EXPECT_EQ(headers_of(element.element), k_none);
        }
    }
}

TEST(KeepOutOfCache, TheStandInGoesByTheNameOfWebKitsOwnSource) {
    Owned source(gst_element_factory_make(k_webkit_source, nullptr));
    ASSERT_NE(source.element, nullptr);
    EXPECT_EQ(factory_of(source.element), k_webkit_source);
    Owned other(gst_element_factory_make(k_other_source, nullptr));
    ASSERT_NE(other.element, nullptr);
    EXPECT_EQ(factory_of(other.element), k_other_source);
    // The installed WebKit registers its source under that name, with that
    // property: both names are in its library.
    std::ifstream in(VELORA_WEBKIT_LIBRARY, std::ios::binary | std::ios::ate);
    ASSERT_TRUE(in) << VELORA_WEBKIT_LIBRARY;
    std::string library(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    ASSERT_TRUE(in.read(library.data(), static_cast<std::streamsize>(library.size())));
    EXPECT_NE(library.find(std::string(k_webkit_source) + '\0'), std::string::npos);
    EXPECT_NE(library.find(std::string("extra-headers") + '\0'), std::string::npos);
}

TEST(NoStoreTracer, IsLoadedFromThePluginBesideATracerOfTheUsersOwn) {
    std::map<std::string, int> active;
    GList* tracers = gst_tracing_get_active_tracers();
    for (GList* t = tracers; t != nullptr; t = t->next) {
        ++active[G_OBJECT_TYPE_NAME(t->data)];
        gst_object_unref(GST_OBJECT(t->data));
    }
    g_list_free(tracers);
    EXPECT_EQ(active["VeloraNoStore"], 1);
    EXPECT_EQ(active["GstLatencyTracer"], 1);

    GstPluginFeature* factory = gst_registry_find_feature(gst_registry_get(), k_media_tracer, GST_TYPE_TRACER_FACTORY);
    ASSERT_NE(factory, nullptr);
    GstPlugin* plugin = gst_plugin_feature_get_plugin(factory);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(std::string(gst_plugin_get_filename(plugin)).rfind(VELORA_PLUGIN_DIR, 0), 0u) << gst_plugin_get_filename(plugin);
    gst_object_unref(plugin);
    gst_object_unref(factory);
}

TEST(NoStoreTracer, GivesWebKitsSourceTheHeaderAsItGetsReadyAndNoOtherElement) {
    // As playbin makes a source: made and configured in NULL, then taken to
    // READY with the bin that holds it, or added to a bin already running.
    struct Row {
        const char* what;
        bool added_later;
    };
    const Row rows[] = {{"with its pipeline", false}, {"added to a running pipeline", true}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        Owned pipeline(gst_pipeline_new(nullptr));
        GstElement* source = gst_element_factory_make(k_webkit_source, nullptr);
        GstElement* other = gst_element_factory_make(k_other_source, nullptr);
        ASSERT_NE(source, nullptr);
        ASSERT_NE(other, nullptr);
        set_headers(source, {{"Referer", "http://127.0.0.1/"}});
        EXPECT_EQ(headers_of(source), (std::map<std::string, std::string>{{"Referer", "http://127.0.0.1/"}}));
        if (r.added_later) {
            ASSERT_NE(gst_element_set_state(pipeline.element, GST_STATE_PLAYING), GST_STATE_CHANGE_FAILURE);
            gst_bin_add_many(GST_BIN(pipeline.element), source, other, nullptr);
            EXPECT_TRUE(gst_element_sync_state_with_parent(source));
            EXPECT_TRUE(gst_element_sync_state_with_parent(other));
        } else {
            gst_bin_add_many(GST_BIN(pipeline.element), source, other, nullptr);
            ASSERT_NE(gst_element_set_state(pipeline.element, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
        }
        EXPECT_EQ(headers_of(source),
                  (std::map<std::string, std::string>{{"Referer", "http://127.0.0.1/"}, {k_no_store_header, k_no_store_value}}));
        EXPECT_EQ(headers_of(other), k_none);
    }
}

TEST(NoStoreTracer, GivesEveryDownloadBufferItsWaitingReadsAsItGetsReady) {
    Owned pipeline(gst_pipeline_new(nullptr));
    GstElement* download = gst_element_factory_make("downloadbuffer", nullptr);
    GstElement* queue = gst_element_factory_make("queue2", nullptr);
    ASSERT_NE(download, nullptr);
    ASSERT_NE(queue, nullptr);
    gst_bin_add_many(GST_BIN(pipeline.element), download, queue, nullptr);
    EXPECT_FALSE(reads_held(download));
    ASSERT_NE(gst_element_set_state(pipeline.element, GST_STATE_READY), GST_STATE_CHANGE_FAILURE);
    EXPECT_TRUE(reads_held(download));
    EXPECT_FALSE(reads_held(queue));
}

int main(int argc, char** argv) {
    // The tracer has to be named before GStreamer starts, as the program
    // names it for the web process; a user's own tracer stays on.
    ::setenv("GST_TRACERS", "latency", 1);
    velora::platform::apply_environment(velora::platform::webview_environment({}, std::string(VELORA_PLUGIN_DIR)));
    gst_init(&argc, &argv);
    if (!gst_element_register(nullptr, k_webkit_source, GST_RANK_NONE, fake_web_src_get_type()) ||
        !gst_element_register(nullptr, k_other_source, GST_RANK_NONE, fake_other_src_get_type()))
        return 1;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
