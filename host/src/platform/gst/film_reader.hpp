#pragma once
// The TS demuxer's reads of a film, and the seeks and duration queries that
// come to it from the player, as film_plan.hpp plans them. One per
// demuxer element, which hands it the demuxer's reads (the getrange of the
// ghost of its sink pad), the seeks and queries arriving at its source
// pads, and the demuxer's flushes. The search for an accurate seek's key
// frame (gst/film_key_frames.hpp) runs in the demuxer's reads too.
#include "platform/gst/film_key_frames.hpp"
#include "platform/gst/film_plan.hpp"

#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace velora::platform {

class FilmReader {
public:
    // `element` is the demuxer element, inside the pipeline WebKit built;
    // `sink` its sink pad, whose peer the film is read from.
    FilmReader(GstElement* element, GstPad* sink);
    ~FilmReader();
    FilmReader(const FilmReader&) = delete;
    FilmReader& operator=(const FilmReader&) = delete;

    // One read of the demuxer.
    GstFlowReturn read(std::uint64_t offset, guint length, GstBuffer** buffer);

    // A seek from the player on its way to the demuxer's source pad `pad`:
    // the seek to forward, the same one or one limited to what can be
    // served. Takes `event`.
    GstEvent* limit_seek(GstPad* pad, GstEvent* event);

    // A seek from the player as it goes on to the demuxer: an accurate one
    // has its key frame searched for from where the demuxer starts reading.
    // The demuxer gets a seek through each of its source pads; one seek is
    // taken once.
    void seek_requested(GstEvent* event);

    // What a duration query from the player gets.
    enum class Duration {
        demuxers,  // the demuxer's own: let the query pass
        answered,  // the reader's, set in the query
        unknown,   // none yet: the query fails
    };
    // A film from a server without ranges has the reader's duration, by its
    // clock as read, and none until the clock says enough: the demuxer's
    // guess from the first few hundred kilobytes is too far off to show (or
    // to end the film at).
    Duration answer_duration(GstQuery* query);

    // The demuxer has added its streams: its search of the film is over.
    void streaming_started();

    // While flushing (a seek of the demuxer's, or the element stopping), a
    // read held for the download returns at once.
    void set_flushing(bool flushing);

    // A new stream: nothing known of it.
    void reset();

private:
    void learn(std::uint64_t offset);
    void locate(std::uint64_t offset);
    GstFlowReturn read_planned(std::uint64_t offset, guint length, GstBuffer** buffer, bool seek_start);
    GstFlowReturn search_key_frame(std::uint64_t offset, guint step);
    void hide_before_key_frame(GstBuffer** buffer, std::uint64_t offset);
    GstFlowReturn pull(std::uint64_t offset, guint length, GstBuffer** buffer);
    GstFlowReturn fetch_before(std::uint64_t offset, guint length, GstBuffer** buffer);
    GstFlowReturn fetch_tail(std::uint64_t offset, guint length, GstBuffer** buffer);
    GstBuffer* from_tail(std::uint64_t offset, guint length);
    void follow_clock(GstBuffer* buffer, std::uint64_t offset);
    bool read_end_when_downloaded();

    GstElement* m_element;  // not owned: the reader is the element's
    GstPad* m_sink;         // likewise

    GMutex m_lock;
    GCond m_woken;
    FilmReadState m_film;
    bool m_headers_read = false;
    bool m_flushing = false;
    GstBuffer* m_tail = nullptr;  // the film's end, while the demuxer searches it
    // The stretch of the film the download buffer holds that the reads are
    // in, as last seen: reads within it need not ask again.
    bool m_known = false;
    std::uint64_t m_known_start = 0;
    std::uint64_t m_known_end = 0;
    // Without ranges: the film's clock as read, and the duration last told.
    FilmClock m_clock;
    std::uint64_t m_told_duration = 0;
    gint64 m_told_at = 0;  // monotonic microseconds
    gint64 m_whole_checked_at = 0;
    bool m_end_read = false;  // the duration is the film's own, from its end

    // The film's layout, from its first reads, and the seek whose key frame
    // is searched for: where the search last started, the key frame it
    // found there and the video packets the demuxer does not see before it.
    FilmLayout m_layout;
    struct Seek {
        bool accurate = false;
        guint32 seqnum = GST_SEQNUM_INVALID;
        std::uint64_t target = 0;  // nanoseconds
        std::optional<std::uint64_t> from;  // none before the first search
        std::optional<std::uint64_t> key_frame;
        std::vector<HiddenPacket> hidden;
    };
    Seek m_seek;
    // Where the demuxer's last read ended: a read elsewhere is a new start
    // of its, after a seek or a step back in search of a key frame.
    std::optional<std::uint64_t> m_read_end;
};

}  // namespace velora::platform
