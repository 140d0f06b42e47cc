// The TS demuxer the program adds to the webview's media pipeline, in real
// GStreamer pipelines over small TS files made here: decodebin picks it for
// MPEG-TS, bitmap subtitles never leave it while the other streams play to
// the end, a film keeps its duration and seeks, and a download buffer around
// it stops reporting buffering levels.
#include "platform/gst/ts_demux.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using velora::platform::k_ts_demux_factory;
using velora::platform::register_ts_demux;

namespace {

constexpr GstClockTime k_wait = 30 * GST_SECOND;

// A pipeline that runs to its end (or first error) and is torn down after.
struct Pipeline {
    GstElement* pipeline = nullptr;
    std::string error;  // empty: it ended cleanly

    explicit Pipeline(GstElement* p) : pipeline(p) {}
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;
    ~Pipeline() {
        if (pipeline == nullptr) return;
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
    }

    void to_end() {
        if (pipeline == nullptr) {
            error = "no pipeline";
            return;
        }
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* done = gst_bus_timed_pop_filtered(bus, k_wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (done == nullptr) {
            error = "no end within the wait";
        } else {
            if (GST_MESSAGE_TYPE(done) == GST_MESSAGE_ERROR) {
                GError* e = nullptr;
                gst_message_parse_error(done, &e, nullptr);
                error = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(done))) + ": " + e->message;
                g_error_free(e);
            }
            gst_message_unref(done);
        }
        gst_object_unref(bus);
    }
};

GstElement* parse(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    return pipeline;
}

// Made once per run: a second of H.264 and MPEG audio, and the same with a
// DVB subtitle stream (bitmap pages drawn from a test pattern).
class Media : public ::testing::Environment {
public:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        ASSERT_TRUE(register_ts_demux(nullptr));
        dir = fs::temp_directory_path() / ("velora-gst-ts-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        const std::string av =
            "videotestsrc num-buffers=50 ! video/x-raw,format=I420,width=160,height=90,framerate=25/1 "
            "! x264enc speed-preset=ultrafast key-int-max=25 ! h264parse ! mpegtsmux name=mux ! filesink location=";
        const std::string audio = " audiotestsrc num-buffers=48 samplesperbuffer=1000 ! audio/x-raw,rate=48000 ! avenc_mp2 ! mpegaudioparse ! mux.";
        const std::string subtitles =
            " videotestsrc num-buffers=2 pattern=ball ! video/x-raw,format=AYUV,width=160,height=90,framerate=1/1 ! dvbsubenc ! mux.";
        make(av + (dir / "plain.ts").string() + audio);
        make(av + (dir / "dvb.ts").string() + audio + subtitles);
    }
    void TearDown() override { fs::remove_all(dir); }

    static inline fs::path dir;

private:
    static void make(const std::string& description) {
        Pipeline run(parse(description));
        run.to_end();
        ASSERT_EQ(run.error, "") << "making " << description;
    }
};

const auto* const k_media = ::testing::AddGlobalTestEnvironment(new Media);

std::string file_uri(const char* name) {
    return "file://" + (Media::dir / name).string();
}

// The factory names of every element under `bin`, at any depth.
std::vector<std::string> factories_in(GstElement* bin) {
    std::vector<std::string> out;
    GstIterator* it = gst_bin_iterate_recurse(GST_BIN(bin));
    GValue item = G_VALUE_INIT;
    while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
        GstElementFactory* f = gst_element_get_factory(GST_ELEMENT(g_value_get_object(&item)));
        if (f) out.emplace_back(GST_OBJECT_NAME(f));
        g_value_reset(&item);
    }
    g_value_unset(&item);
    gst_iterator_free(it);
    return out;
}

// decodebin with a fakesink for every stream it exposes; the streams' media
// types are kept.
struct Decoded {
    std::set<std::string> kinds;
};

void on_decoded_pad(GstElement* decodebin, GstPad* pad, gpointer data) {
    GstCaps* caps = gst_pad_get_current_caps(pad);
    if (caps == nullptr) caps = gst_pad_query_caps(pad, nullptr);
    static_cast<Decoded*>(data)->kinds.insert(gst_structure_get_name(gst_caps_get_structure(caps, 0)));
    gst_caps_unref(caps);
    auto* bin = GST_BIN(gst_element_get_parent(decodebin));
    GstElement* sink = gst_element_factory_make("fakesink", nullptr);
    g_object_set(sink, "sync", FALSE, nullptr);
    gst_bin_add(bin, sink);
    gst_element_sync_state_with_parent(sink);
    GstPad* sinkpad = gst_element_get_static_pad(sink, "sink");
    gst_pad_link(pad, sinkpad);
    gst_object_unref(sinkpad);
    gst_object_unref(bin);
}

GstElement* decode(const char* file, Decoded& decoded) {
    GstElement* pipeline = parse("filesrc location=" + (Media::dir / file).string() + " ! decodebin name=d");
    GstElement* decodebin = gst_bin_get_by_name(GST_BIN(pipeline), "d");
    g_signal_connect(decodebin, "pad-added", G_CALLBACK(on_decoded_pad), &decoded);
    gst_object_unref(decodebin);
    return pipeline;
}

// As WebKit's pipeline is: playbin with subtitles on and a text sink that
// takes text alone.
GstElement* playbin_with_text_sink(const char* file) {
    GError* error = nullptr;
    GstElement* text_sink = gst_parse_bin_from_description("capsfilter caps=text/x-raw ! fakesink sync=false", TRUE, &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    GstElement* audio = gst_element_factory_make("fakesink", nullptr);
    GstElement* video = gst_element_factory_make("fakesink", nullptr);
    g_object_set(audio, "sync", FALSE, nullptr);
    g_object_set(video, "sync", FALSE, nullptr);
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    g_object_set(playbin, "uri", file_uri(file).c_str(), "audio-sink", audio, "video-sink", video, "text-sink", text_sink, nullptr);
    return playbin;
}

}  // namespace

TEST(TsDemux, DecodebinPicksItAndTsdemuxRunsInsideIt) {
    Decoded decoded;
    Pipeline run(decode("plain.ts", decoded));
    run.to_end();
    EXPECT_EQ(run.error, "");
    const auto names = factories_in(run.pipeline);
    EXPECT_NE(std::find(names.begin(), names.end(), k_ts_demux_factory), names.end());
    EXPECT_EQ(decoded.kinds, (std::set<std::string>{"audio/x-raw", "video/x-raw"}));
}

TEST(TsDemux, KeepsBitmapSubtitlesBackWhileTheOtherStreamsPlayToTheEnd) {
    Decoded decoded;
    Pipeline run(decode("dvb.ts", decoded));
    run.to_end();
    EXPECT_EQ(run.error, "");
    EXPECT_EQ(decoded.kinds, (std::set<std::string>{"audio/x-raw", "video/x-raw"}));
}

TEST(TsDemux, LetsPlaybinWithATextOnlySinkPlayATsWithDvbSubtitles) {
    struct Row {
        const char* file;
        bool ours;  // the element registered as the program has it
        bool ends_cleanly;
    };
    const Row rows[] = {
        {"plain.ts", true, true},
        {"dvb.ts", true, true},
        // Without it, the stock demuxer hands the subtitles over and stops:
        // the fault this element exists for.
        {"dvb.ts", false, false},
    };
    GstPluginFeature* ours = GST_PLUGIN_FEATURE(gst_element_factory_find(k_ts_demux_factory));
    ASSERT_NE(ours, nullptr);
    const guint rank = gst_plugin_feature_get_rank(ours);
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.file) + (r.ours ? " with" : " without") + " the element");
        gst_plugin_feature_set_rank(ours, r.ours ? rank : static_cast<guint>(GST_RANK_NONE));
        Pipeline run(playbin_with_text_sink(r.file));
        run.to_end();
        if (r.ends_cleanly) EXPECT_EQ(run.error, "");
        else EXPECT_NE(run.error, "");
    }
    gst_plugin_feature_set_rank(ours, rank);
    gst_object_unref(ours);
}

TEST(TsDemux, AFilmKeepsItsDurationAndSeeks) {
    Decoded decoded;
    Pipeline run(decode("plain.ts", decoded));
    gst_element_set_state(run.pipeline, GST_STATE_PAUSED);
    ASSERT_EQ(gst_element_get_state(run.pipeline, nullptr, nullptr, k_wait), GST_STATE_CHANGE_SUCCESS);
    gint64 duration = 0;
    ASSERT_TRUE(gst_element_query_duration(run.pipeline, GST_FORMAT_TIME, &duration));
    EXPECT_NEAR(static_cast<double>(duration) / GST_SECOND, 2.0, 0.2);
    ASSERT_TRUE(gst_element_seek_simple(run.pipeline, GST_FORMAT_TIME,
                                        static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), GST_SECOND));
    ASSERT_EQ(gst_element_get_state(run.pipeline, nullptr, nullptr, k_wait), GST_STATE_CHANGE_SUCCESS);
    gint64 position = 0;
    ASSERT_TRUE(gst_element_query_position(run.pipeline, GST_FORMAT_TIME, &position));
    EXPECT_NEAR(static_cast<double>(position) / GST_SECOND, 1.0, 0.1);
}

TEST(TsDemux, TakesTheBufferingLevelsOffTheDownloadBufferAroundIt) {
    // As in uridecodebin: the download buffer beside the decodebin that
    // holds the demuxer; another pipeline's download buffer is left alone.
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* around = gst_element_factory_make("downloadbuffer", nullptr);
    GstElement* decodebin = gst_bin_new("decodebin");
    GstElement* demux = gst_element_factory_make(k_ts_demux_factory, nullptr);
    gst_bin_add(GST_BIN(decodebin), demux);
    gst_bin_add_many(GST_BIN(pipeline), around, decodebin, nullptr);
    GstElement* elsewhere = gst_element_factory_make("downloadbuffer", nullptr);
    gst_object_ref_sink(elsewhere);

    gint before = 0;
    g_object_get(around, "high-percent", &before, nullptr);
    ASSERT_GT(before, 0);
    gst_element_set_state(pipeline, GST_STATE_READY);
    gint after = -1;
    gint untouched = -1;
    g_object_get(around, "high-percent", &after, nullptr);
    g_object_get(elsewhere, "high-percent", &untouched, nullptr);
    EXPECT_EQ(after, 0);
    EXPECT_EQ(untouched, before);

    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    gst_object_unref(elsewhere);
}
