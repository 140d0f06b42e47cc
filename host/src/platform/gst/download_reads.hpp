#pragma once
// Reads of a film whose download cannot seek (its server ignores byte
// ranges, and says so: the program's film relay does) wait for the download
// to reach them. A read past what WebKit's download buffer holds makes it
// seek its source; when the source cannot seek, the buffer has already
// taken the seek's target as where data goes next, and it drops everything
// that comes after until the seek's flush, which never comes: the film
// stops for good. An MP4's seek past the download, an MKV's index at its
// end, each stopped a film that way. Waiting, the read gets its data once
// the download has come that far, and the download goes on meanwhile.
// (The TS demuxer's own reader waits likewise, gst/film_reader.hpp.)
#include <gst/gst.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace velora::platform {

// What the download buffer holds, as [start, stop) byte stretches.
struct HeldStretch {
    std::uint64_t start = 0;
    std::uint64_t stop = 0;
};

// The stretches a download buffer holds, asked of `pad`: the buffer's own
// output, or with `of_peer` a pad its output is linked to.
std::vector<HeldStretch> held_stretches(GstPad* pad, bool of_peer);

// Whether a read of `length` bytes at `offset` may go on now: the download
// holds all of it, or as much as the film has there (`size`, 0 when
// unknown), or it has ended and will hold no more.
bool read_may_go(const std::vector<HeldStretch>& held, std::uint64_t offset, std::uint64_t length, std::uint64_t size,
                 bool download_ended);

// Makes every read of `element`'s output wait as above while its source
// cannot seek; other elements are left alone. True when `element` is a
// download buffer.
bool hold_reads_past_download(GstElement* element);

// Whether `element`'s reads are held so.
bool reads_held(GstElement* element);

}  // namespace velora::platform
