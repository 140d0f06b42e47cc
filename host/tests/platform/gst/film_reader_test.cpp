// A film over HTTP, as WebKit plays one: playbin with download buffering,
// the element in place of tsdemux, a server on 127.0.0.1 that answers byte
// ranges or ignores them, sending at a pace, so the download is still under
// way while the film starts and seeks. What the server was asked for is
// part of what is checked.
#include "platform/gst/download_reads.hpp"
#include "platform/gst/film_server.hpp"
#include "platform/gst/film_plan.hpp"
#include "platform/gst/ts_demux.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using velora::platform::hold_reads_past_download;
using velora::platform::k_tail_bytes;
using velora::platform::k_ts_demux_factory;
using velora::platform::register_ts_demux;
using velora::test::FilmServer;

namespace {

// Generous: a loaded machine makes everything slow, and nothing here is
// about speed.
constexpr GstClockTime k_wait = 90 * GST_SECOND;
// The film's frame; its duration is checked to within two of them.
constexpr GstClockTime k_frame = GST_SECOND / 25;
// Faster than the film's own rate (some 450 kB/s), so the film plays on
// once a held download is let go, and slow enough that the whole film is
// never in before a test is done with it.
constexpr std::uint64_t k_pace = 1'000'000;
// playbin's GST_PLAY_FLAG_DOWNLOAD, which WebKit sets for a film; the enum
// is private to the playback plugin.
constexpr guint k_play_flag_download = 0x80;

double seconds(gint64 t) {
    return static_cast<double>(t) / GST_SECOND;
}

GstElement* parse(const std::string& description) {
    GError* error = nullptr;
    GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
    EXPECT_EQ(error, nullptr) << (error ? error->message : "");
    if (error != nullptr) g_error_free(error);
    return pipeline;
}

std::string error_of(GstMessage* message) {
    GError* e = nullptr;
    gst_message_parse_error(message, &e, nullptr);
    std::string text = std::string(GST_OBJECT_NAME(GST_MESSAGE_SRC(message))) + ": " + e->message;
    g_error_free(e);
    return text;
}

// Made once per run: 36 s of noise, which does not compress, so the film
// has the size of a real one for its length (some 16 MB at 3.5 Mbit/s),
// with a key frame every two seconds and a sound stream; and the same in
// Matroska, whose index (its cues) lies at its end, as muxers write it.
class Film : public ::testing::Environment {
public:
    void SetUp() override {
        gst_init(nullptr, nullptr);
        ASSERT_TRUE(register_ts_demux(nullptr));
        dir = fs::temp_directory_path() / ("velora-gst-film-" + std::to_string(::getpid()));
        fs::create_directories(dir);
        path = dir / "film.ts";
        mkv = dir / "film.mkv";
        make("mpegtsmux", path);
        make("matroskamux", mkv);
        measure();
    }
    void TearDown() override { fs::remove_all(dir); }

    static inline fs::path dir;
    static inline fs::path path;
    static inline fs::path mkv;
    static inline gint64 duration = 0;  // as GStreamer's own demuxer reads it from the file

private:
    static void make(const std::string& muxer, const fs::path& film) {
        GstElement* pipeline = parse(
            "videotestsrc num-buffers=900 pattern=snow ! video/x-raw,format=I420,width=320,height=180,framerate=25/1 "
            "! x264enc speed-preset=ultrafast bitrate=3000 key-int-max=50 ! h264parse ! " + muxer + " name=mux ! filesink location=" +
            film.string() +
            " audiotestsrc num-buffers=900 samplesperbuffer=1920 wave=white-noise ! audio/x-raw,rate=48000,channels=2 "
            "! avenc_mp2 ! mpegaudioparse ! mux.");
        ASSERT_NE(pipeline, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PLAYING);
        GstBus* bus = gst_element_get_bus(pipeline);
        GstMessage* done = gst_bus_timed_pop_filtered(bus, k_wait, static_cast<GstMessageType>(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        ASSERT_NE(done, nullptr) << "making the film took longer than the wait";
        const bool ended = GST_MESSAGE_TYPE(done) == GST_MESSAGE_EOS;
        const std::string error = ended ? "" : error_of(done);
        gst_message_unref(done);
        gst_object_unref(bus);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        ASSERT_TRUE(ended) << error;
    }

    // tsdemux itself, from the file: the duration the film has. Its two
    // streams, each to a sink of its own behind a queue, so that both sinks
    // preroll.
    static void measure() {
        GstElement* pipeline = parse("filesrc location=" + path.string() +
                                     " ! tsdemux name=demux demux. ! queue ! fakesink demux. ! queue ! fakesink");
        ASSERT_NE(pipeline, nullptr);
        gst_element_set_state(pipeline, GST_STATE_PAUSED);
        const bool known = gst_element_get_state(pipeline, nullptr, nullptr, k_wait) == GST_STATE_CHANGE_SUCCESS &&
                           gst_element_query_duration(pipeline, GST_FORMAT_TIME, &duration);
        gst_element_set_state(pipeline, GST_STATE_NULL);
        gst_object_unref(pipeline);
        ASSERT_TRUE(known) << "no duration from tsdemux";
        ASSERT_NEAR(seconds(duration), 36.0, 0.5);
    }
};

const auto* const k_film = ::testing::AddGlobalTestEnvironment(new Film);

// playbin as WebKit sets it up for a film, with sinks that take anything.
class Player {
public:
    Player(const std::string& uri, bool sync) : m_playbin(gst_element_factory_make("playbin", nullptr)) {
        GstElement* video = gst_element_factory_make("fakesink", nullptr);
        GstElement* audio = gst_element_factory_make("fakesink", nullptr);
        g_object_set(video, "sync", sync, nullptr);
        g_object_set(audio, "sync", sync, nullptr);
        guint flags = 0;
        g_object_get(m_playbin, "flags", &flags, nullptr);
        g_object_set(m_playbin, "uri", uri.c_str(), "video-sink", video, "audio-sink", audio, "flags", flags | k_play_flag_download, nullptr);
        m_bus = gst_element_get_bus(m_playbin);
    }
    ~Player() {
        gst_element_set_state(m_playbin, GST_STATE_NULL);
        gst_object_unref(m_bus);
        gst_object_unref(m_playbin);
    }
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // Whether the pipeline got to `state` within the wait.
    bool reach(GstState state) {
        gst_element_set_state(m_playbin, state);
        return settled();
    }
    bool settled() { return gst_element_get_state(m_playbin, nullptr, nullptr, k_wait) == GST_STATE_CHANGE_SUCCESS; }

    gint64 position() const {
        gint64 at = -1;
        return gst_element_query_position(m_playbin, GST_FORMAT_TIME, &at) ? at : -1;
    }
    gint64 duration() const {
        gint64 d = -1;
        return gst_element_query_duration(m_playbin, GST_FORMAT_TIME, &d) ? d : -1;
    }

    bool seek(gint64 target) {
        return gst_element_seek_simple(m_playbin, GST_FORMAT_TIME, static_cast<GstSeekFlags>(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                       target);
    }

    // Whether playback got to `at` within the wait (it moves on by itself).
    bool plays_to(gint64 at) {
        return within_wait([&] { return position() >= at; });
    }

    // Waits for the pipeline itself to say its duration changed.
    bool duration_changes() {
        return within_wait([&] { return m_duration_told; });
    }

    // Every error the bus carried so far.
    const std::vector<std::string>& errors() {
        collect(0);
        return m_errors;
    }

    // The first element made by `factory` in the pipeline, at any depth;
    // null when there is none. The caller unrefs it.
    GstElement* find(const std::string& factory) const {
        GstElement* found = nullptr;
        each([&](GstElement* element, const std::string& made_by) {
            if (found == nullptr && made_by == factory) found = GST_ELEMENT(gst_object_ref(element));
        });
        return found;
    }

    // The factory names of every element in the pipeline, at any depth.
    std::vector<std::string> factories() const {
        std::vector<std::string> out;
        each([&](GstElement*, const std::string& made_by) { out.push_back(made_by); });
        return out;
    }

    // Whether the download buffer came to hold the film's first `bytes`
    // within the wait.
    bool downloads_to(std::uint64_t bytes) {
        GstElement* download = find("downloadbuffer");
        if (download == nullptr) return false;
        const bool held = within_wait([&] {
            GstQuery* query = gst_query_new_buffering(GST_FORMAT_BYTES);
            gint64 end = 0;
            if (gst_element_query(download, query) && gst_query_get_n_buffering_ranges(query) > 0) {
                gint64 start = -1;
                gst_query_parse_nth_buffering_range(query, 0, &start, &end);
                if (start != 0) end = 0;
            }
            gst_query_unref(query);
            return end >= static_cast<gint64>(bytes);
        });
        gst_object_unref(download);
        return held;
    }

    // Whether the pipeline itself said its duration changed, so far.
    bool duration_told() {
        collect(0);
        return m_duration_told;
    }

    // Calls `added` with every element put into the pipeline from now on,
    // at any depth, as it is added (before it changes state), as the
    // program's tracer meets it.
    void on_element_added(std::function<void(GstElement*)> added) {
        m_added = std::move(added);
        g_signal_connect(m_playbin, "deep-element-added", G_CALLBACK(+[](GstBin*, GstBin*, GstElement* element, gpointer self) {
                             static_cast<Player*>(self)->m_added(element);
                         }),
                         this);
    }

private:
    template <typename Visit>
    void each(Visit visit) const {
        GstIterator* it = gst_bin_iterate_recurse(GST_BIN(m_playbin));
        GValue item = G_VALUE_INIT;
        while (gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* element = GST_ELEMENT(g_value_get_object(&item));
            if (GstElementFactory* f = gst_element_get_factory(element)) visit(element, GST_OBJECT_NAME(f));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
    }

    // Whether `done` came true within the wait, the bus read meanwhile.
    template <typename Done>
    bool within_wait(Done done) {
        const gint64 deadline = g_get_monotonic_time() + static_cast<gint64>(k_wait / GST_USECOND);
        while (!done()) {
            if (g_get_monotonic_time() > deadline) return false;
            collect(100 * GST_MSECOND);
        }
        return true;
    }

    // Takes what the bus holds, waiting up to `timeout` for the first.
    void collect(GstClockTime timeout) {
        const auto types = static_cast<GstMessageType>(GST_MESSAGE_ERROR | GST_MESSAGE_DURATION_CHANGED);
        for (GstMessage* m = gst_bus_timed_pop_filtered(m_bus, timeout, types); m != nullptr;
             m = gst_bus_timed_pop_filtered(m_bus, 0, types)) {
            if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR) m_errors.push_back(error_of(m));
            // Parsers tell theirs too; the element tells the pipeline's.
            else if (GST_MESSAGE_SRC(m) == GST_OBJECT(m_playbin)) m_duration_told = true;
            gst_message_unref(m);
        }
    }

    GstElement* m_playbin;
    GstBus* m_bus = nullptr;
    std::function<void(GstElement*)> m_added;
    std::vector<std::string> m_errors;
    bool m_duration_told = false;
};

// The time of the first video frame the demuxer element sends after a
// flush (a seek's), watched on its video pad.
class FirstFrameAfterFlush {
public:
    explicit FirstFrameAfterFlush(GstElement* demuxer) {
        GstIterator* it = gst_element_iterate_src_pads(demuxer);
        GValue item = G_VALUE_INIT;
        while (m_pad == nullptr && gst_iterator_next(it, &item) == GST_ITERATOR_OK) {
            auto* pad = GST_PAD(g_value_get_object(&item));
            if (std::string(GST_PAD_NAME(pad)).rfind("video_", 0) == 0) m_pad = GST_PAD(gst_object_ref(pad));
            g_value_reset(&item);
        }
        g_value_unset(&item);
        gst_iterator_free(it);
        if (m_pad == nullptr) return;
        const auto types = static_cast<GstPadProbeType>(GST_PAD_PROBE_TYPE_BUFFER | GST_PAD_PROBE_TYPE_EVENT_FLUSH);
        m_probe = gst_pad_add_probe(m_pad, types, on_data, this, nullptr);
    }
    ~FirstFrameAfterFlush() {
        if (m_pad == nullptr) return;
        gst_pad_remove_probe(m_pad, m_probe);
        gst_object_unref(m_pad);
    }
    FirstFrameAfterFlush(const FirstFrameAfterFlush&) = delete;
    FirstFrameAfterFlush& operator=(const FirstFrameAfterFlush&) = delete;

    bool watching() const { return m_pad != nullptr; }
    gint64 time() const { return m_time.load(); }

private:
    static GstPadProbeReturn on_data(GstPad*, GstPadProbeInfo* info, gpointer data) {
        auto* self = static_cast<FirstFrameAfterFlush*>(data);
        if ((GST_PAD_PROBE_INFO_TYPE(info) & GST_PAD_PROBE_TYPE_BUFFER) != 0) {
            gint64 none = -1;
            if (self->m_flushed.load()) self->m_time.compare_exchange_strong(none, static_cast<gint64>(GST_BUFFER_PTS(GST_PAD_PROBE_INFO_BUFFER(info))));
        } else if (GST_EVENT_TYPE(GST_PAD_PROBE_INFO_EVENT(info)) == GST_EVENT_FLUSH_STOP) {
            self->m_flushed = true;
        }
        return GST_PAD_PROBE_OK;
    }

    GstPad* m_pad = nullptr;
    gulong m_probe = 0;
    std::atomic<bool> m_flushed{false};
    std::atomic<gint64> m_time{-1};
};

bool has(const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// Where a "bytes=N-" request starts; -1 for none.
long long range_start(const std::string& range) {
    if (range.rfind("bytes=", 0) != 0) return -1;
    return std::stoll(range.substr(6));
}

std::string joined(const std::vector<std::string>& ranges) {
    std::string out;
    for (const auto& r : ranges) out += "[" + r + "] ";
    return out;
}

}  // namespace

TEST(FilmOverHttp, PlaybinWithDownloadingPutsADownloadBufferInFrontOfTheElement) {
    FilmServer server(Film::path, {});
    Player player(server.uri(), false);
    ASSERT_TRUE(player.reach(GST_STATE_PAUSED));
    const auto names = player.factories();
    EXPECT_TRUE(has(names, "downloadbuffer"));
    EXPECT_TRUE(has(names, "souphttpsrc"));
    EXPECT_TRUE(has(names, k_ts_demux_factory));
    EXPECT_FALSE(has(names, "queue2"));
    // The element found it there, and took its buffering levels off.
    GstElement* download = player.find("downloadbuffer");
    ASSERT_NE(download, nullptr);
    gint high = -1;
    g_object_get(download, "high-percent", &high, nullptr);
    gst_object_unref(download);
    EXPECT_EQ(high, 0);
    EXPECT_EQ(player.errors(), std::vector<std::string>{});
}

TEST(FilmOverHttp, WithRangesTheEndComesInOneRequestAndASeekLandsOnItsTarget) {
    // The start's answer holds a few megabytes in, so the film's end is
    // always far from the download when the demuxer looks for it.
    FilmServer server(Film::path, {.ranges = true, .bytes_per_second = k_pace, .hold_at = 3'000'000});
    Player player(server.uri(), true);
    ASSERT_TRUE(player.reach(GST_STATE_PAUSED));
    EXPECT_NEAR(seconds(player.duration()), seconds(Film::duration), seconds(2 * k_frame));

    // Once the end is in, the download goes back for the rest of the film
    // by itself.
    for (GstClockTime waited = 0; server.ranges().size() < 3 && waited < k_wait; waited += 100 * GST_MSECOND) g_usleep(100'000);
    const auto asked = server.ranges();
    SCOPED_TRACE("requests: " + joined(asked));
    const long long tail = static_cast<long long>(server.size() - k_tail_bytes);
    ASSERT_GE(asked.size(), 3u);
    EXPECT_EQ(asked[0], "");
    EXPECT_EQ(asked[1], "bytes=" + std::to_string(tail) + "-");
    EXPECT_GT(range_start(asked[2]), 0);
    EXPECT_LT(range_start(asked[2]), tail);
    EXPECT_EQ(std::count_if(asked.begin(), asked.end(), [&](const std::string& r) { return range_start(r) >= tail; }), 1);

    // The seek decodes from the last key frame at or before its target
    // (the film has one every two seconds), whose data one request
    // fetches, starting before the target (two at most, when the key frame
    // lies before where the demuxer starts).
    GstElement* demuxer = player.find(k_ts_demux_factory);
    ASSERT_NE(demuxer, nullptr);
    FirstFrameAfterFlush first_frame(demuxer);
    gst_object_unref(demuxer);
    ASSERT_TRUE(first_frame.watching());
    const gint64 target = Film::duration * 3 / 4;
    ASSERT_TRUE(player.seek(target));
    ASSERT_TRUE(player.settled());
    EXPECT_NEAR(seconds(player.position()), seconds(target), seconds(k_frame));
    EXPECT_LE(first_frame.time(), target);
    EXPECT_GT(first_frame.time(), target - 2 * GST_SECOND);
    const auto after_seek = server.ranges();
    SCOPED_TRACE("after the seek: " + joined(after_seek));
    ASSERT_GT(after_seek.size(), asked.size());
    EXPECT_LE(after_seek.size(), asked.size() + 2);
    EXPECT_GT(range_start(after_seek[asked.size()]), 0);
    EXPECT_LT(range_start(after_seek[asked.size()]), static_cast<long long>(server.size() * 3 / 4));

    ASSERT_TRUE(player.reach(GST_STATE_PLAYING));
    EXPECT_TRUE(player.plays_to(target + GST_SECOND));
    EXPECT_EQ(player.errors(), std::vector<std::string>{});
    // The demuxer's duration stands: the element tells none of its own.
    EXPECT_FALSE(player.duration_told());
}

TEST(FilmOverHttp, WithoutRangesNothingLeavesTheDownloadAndTheFilmKeepsPlaying) {
    // The start's answer holds until the seek is done, so the seek's target
    // is always beyond the download. The seek comes with the picture paused
    // where it was, the download at the hold; then the film plays on from
    // wherever the seek left it, and its duration comes from its clock.
    enum class Lands { further_on, where_it_was, short_of_the_target };
    struct Row {
        const char* what;
        std::uint64_t hold_at;
        bool duration_known;      // the seek comes after the element told the film's duration
        std::uint64_t played_to;  // bytes of the film played before the seek, at its average rate
        Lands lands;
    };
    const Row rows[] = {
        // The picture some ten seconds in, the download at twenty.
        {"a seek beyond the download goes as far as it holds", 10'000'000, true, 0, Lands::further_on},
        // The picture past what the download holds less the margin the
        // demuxer's search for a key frame needs, and more than a second
        // short of the download's end: a picture that has played to the
        // end (a late pause on a loaded machine) leaves a seek there no
        // frames after it to settle on while the download is held.
        {"a seek with the picture already near the download's end goes to where the picture is", 5'300'000, true, 4'600'000, Lands::where_it_was},
        {"a seek before the duration is known", 10'000'000, false, 0, Lands::short_of_the_target},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        FilmServer server(Film::path, {.ranges = false, .bytes_per_second = k_pace, .hold_at = r.hold_at});
        Player player(server.uri(), true);
        ASSERT_TRUE(player.reach(GST_STATE_PAUSED));
        ASSERT_TRUE(player.reach(GST_STATE_PLAYING));
        if (r.duration_known) {
            ASSERT_TRUE(player.duration_changes());
            ASSERT_TRUE(player.downloads_to(r.hold_at));
        }
        const auto played_to = static_cast<gint64>(gst_util_uint64_scale(static_cast<guint64>(Film::duration), r.played_to, server.size()));
        ASSERT_TRUE(player.plays_to(std::max<gint64>(GST_SECOND, played_to)));
        ASSERT_TRUE(player.reach(GST_STATE_PAUSED));

        const gint64 target = Film::duration * 3 / 4;
        const gint64 before = player.position();
        EXPECT_TRUE(player.seek(target));
        ASSERT_TRUE(player.settled());
        const gint64 after = player.position();
        EXPECT_LT(after, target);
        EXPECT_GE(after, before);
        if (r.lands == Lands::further_on) {
            EXPECT_GT(after, before + GST_SECOND);
        }
        if (r.lands == Lands::where_it_was) {
            EXPECT_LT(after, before + GST_SECOND);
        }

        server.release();
        ASSERT_TRUE(player.reach(GST_STATE_PLAYING));
        EXPECT_TRUE(player.plays_to(after + 2 * GST_SECOND));
        EXPECT_TRUE(player.duration_changes());
        EXPECT_NEAR(seconds(player.duration()), seconds(Film::duration), 1.5);

        EXPECT_EQ(player.errors(), std::vector<std::string>{});
        const auto asked = server.ranges();
        EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), static_cast<long>(asked.size())) << joined(asked);
    }
}

TEST(FilmOverHttp, WithoutRangesTheDurationIsTheFilmsOwnOnceTheWholeFilmIsDownloaded) {
    // A server on the home network sends a film faster than it plays: the
    // download holds all of it within the first seconds, and its end with
    // it, so the duration need not stay an estimate.
    FilmServer server(Film::path, {.ranges = false});
    Player player(server.uri(), true);
    ASSERT_TRUE(player.reach(GST_STATE_PAUSED));
    ASSERT_TRUE(player.reach(GST_STATE_PLAYING));
    ASSERT_TRUE(player.downloads_to(server.size()));
    // The download buffer is asked once a second while the film plays.
    ASSERT_TRUE(player.plays_to(player.position() + 3 * GST_SECOND));
    EXPECT_NEAR(seconds(player.duration()), seconds(Film::duration), seconds(2 * k_frame));

    // All of it is there, so a seek goes all the way.
    const gint64 target = Film::duration * 3 / 4;
    EXPECT_TRUE(player.seek(target));
    ASSERT_TRUE(player.settled());
    EXPECT_NEAR(seconds(player.position()), seconds(target), 0.5);
    EXPECT_EQ(player.errors(), std::vector<std::string>{});
    const auto asked = server.ranges();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), static_cast<long>(asked.size())) << joined(asked);
}

TEST(FilmOverHttp, AnMkvFromAServerThatTakesNoRangesPlaysFromItsStartAndSeeksOnceDownloaded) {
    // Matroska's demuxer reads the index at the film's end before it plays;
    // past the download, the download buffer seeks its source, which cannot
    // seek: it then dropped every byte that came after, and the film never
    // started. The read waits for the download instead.
    FilmServer server(Film::mkv, {.ranges = false, .says_none = true, .bytes_per_second = 4 * k_pace});
    Player player(server.uri(), true);
    player.on_element_added([](GstElement* element) { hold_reads_past_download(element); });
    ASSERT_TRUE(player.reach(GST_STATE_PAUSED));
    ASSERT_TRUE(player.reach(GST_STATE_PLAYING));
    ASSERT_TRUE(player.plays_to(GST_SECOND));
    EXPECT_NEAR(seconds(player.duration()), seconds(Film::duration), 0.5);
    const gint64 target = Film::duration * 3 / 4;
    EXPECT_TRUE(player.seek(target));
    ASSERT_TRUE(player.settled());
    EXPECT_TRUE(player.plays_to(target + GST_SECOND));
    EXPECT_EQ(player.errors(), std::vector<std::string>{});
    const auto asked = server.ranges();
    EXPECT_EQ(std::count(asked.begin(), asked.end(), ""), static_cast<long>(asked.size())) << joined(asked);
}
