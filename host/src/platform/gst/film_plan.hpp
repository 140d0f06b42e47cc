#pragma once
// Where the TS demuxer's reads of a film go (a TS with a length, which the
// demuxer pulls from WebKit's download buffer). Before it plays, the
// demuxer looks for the film's last clock reference, for the duration: it
// reads the film's last 56,400 bytes, then the 56,400 before them, and so
// on. The download buffer fetches each by a range request; when it has the
// end it starts on its own to fill the hole behind the first range, and a
// second read at the end that comes meanwhile is dropped (its seek is
// skipped while one is under way): the demuxer then waits for the whole
// film to download. A film started by chance, depending on which thread
// came first. Here the end is fetched in one read, and the demuxer's search
// is answered from it.
// After a seek to a point not downloaded yet the demuxer looks for a key
// frame by stepping back 37,600 bytes at a time, and the download buffer
// answers every step by a range request of its own: a film seeked to three
// quarters took many seconds and as many requests. Such a read starts the
// download a megabyte before it, so the steps back find their data. (An
// accurate seek into H.264 mostly needs no step back: its first read is
// searched ahead for the key frame, film_key_frames.hpp, and starts
// the download where it is.)
// From a server that ignores ranges, no read may leave the download's own
// order at all: the server would answer the whole file, which WebKit's
// source takes for an error.
#include <gst/gst.h>

#include <cstddef>
#include <cstdint>

namespace velora::platform {

// What one read of the demuxer does.
enum class FilmRead {
    pass,          // upstream, as it was asked
    fetch_before,  // the download restarted k_before_bytes before it, then upstream
    fetch_tail,    // the film's end fetched in one read first, then answered from it
    from_tail,     // answered from the end already fetched
    filler,        // null packets: no clock reference there, so the search goes on or ends
    wait,          // held until the download reaches it (a server without ranges)
};

// What is known of the film when a read comes.
struct FilmReadState {
    std::uint64_t size = 0;            // bytes; 0 while unknown
    bool ranges = true;                // the server answers byte ranges
    bool scanning = true;              // the demuxer has not started streaming yet
    bool tail_fetched = false;
    std::uint64_t downloaded_end = 0;  // the end of the stretch the download holds that the read lies in or follows
};

// Bytes of the film's end fetched in one read: seven of the demuxer's
// 56,400-byte steps. Its search stops at the first step that meets a new
// clock reference, which lies within the last frame or two of video; a film
// whose end holds none in them has its duration estimated instead (the
// steps further back get null packets). It costs a third of a second at
// 1.5 times a 6 Mbit/s film's own rate.
inline constexpr std::uint64_t k_tail_bytes = 7 * 56'400;

// Within this of the download's end a read waits for the data in the
// download buffer; further on, the buffer starts a range request (it
// seeks past 512 KiB).
inline constexpr std::uint64_t k_near_bytes = 256 * 1024;

// How far before a read far from the download the download restarts. The
// demuxer's search for a key frame after a seek steps back from the seek's
// point to a frame it takes for a key frame, often one or two of the film's
// key frame intervals (two seconds of a 6 Mbit/s film are 1.5 MB). A megabyte a
// restart keeps the requests of such a seek to a handful (7 for three
// quarters of the suites' film, against some two hundred a step each); it
// costs under half a second at three times that film's rate where the
// search needed none.
inline constexpr std::uint64_t k_before_bytes = 1024 * 1024;

// Where the fetched end starts.
std::uint64_t film_tail_start(std::uint64_t size);

FilmRead plan_film_read(const FilmReadState& state, std::uint64_t offset);

// Where a seek to `target` (nanoseconds) may go: anywhere on a server with
// ranges or once the whole film is downloaded; without them, no further than
// the download holds, by the film's average rate over `duration` (the
// demuxer's own estimate of where a time lies), with a margin for its key
// frame search.
std::uint64_t film_seek_limit(const FilmReadState& state, std::uint64_t duration, std::uint64_t target);

// The film's clock as the reads meet it, for a duration where the
// demuxer can find none: without ranges it never reads the end, and it
// extrapolates the whole film from its first few hundred kilobytes, which
// puts the end of a film anywhere from half its length on (and the player
// stops there). The clock references of the first stream that carries them,
// the first and the latest, with where they lie.
struct FilmClock {
    int pid = -1;
    std::uint64_t first_offset = 0;
    std::uint64_t first = 0;  // 90 kHz
    std::uint64_t last_offset = 0;
    std::uint64_t last = 0;
};

// Takes the clock references in `length` bytes of the film read at `offset`.
void track_film_clock(FilmClock& clock, const std::uint8_t* data, std::size_t length, std::uint64_t offset);

// The film's duration (nanoseconds) at the average rate between the first
// and the latest reference, once they lie far enough apart to say; 0 until then.
std::uint64_t film_clock_duration(const FilmClock& clock, std::uint64_t size);

// Whether the response described by WebKit's (or souphttpsrc's)
// "http-headers" structure comes from a server that takes byte ranges:
// it says "Accept-Ranges: bytes", or it answered a range.
bool answers_ranges(const GstStructure* http_headers);

// `length` bytes of MPEG-TS null packets (PID 0x1fff), for a filler read.
GstBuffer* null_packets(std::uint64_t offset, std::uint32_t length);

}  // namespace velora::platform
