#pragma once
// The key frame an accurate seek into a TS film decodes from, found from
// the film's packets.
//
// The TS demuxer starts such a seek at its estimate of 2.5 s before the
// target, then steps back 37,600 bytes at a time until the first video frame
// after its start is a key frame carrying its parameter sets. The frame
// before a key frame is mostly smaller than a step, so a step often goes
// over the key frame it was after; and the key frame it ends on lies 2.5 s
// or more before the target. From a film not downloaded that far, every
// second of film before the target is download before the picture: a seek
// to three quarters of a 6 Mbit/s film at three times its rate took 1.6 s
// or 3.1 s, as the steps fell.
//
// Here the reads from where the demuxer starts are searched ahead for the
// last key frame at or before the target, and the video packets from that
// start up to the key frame lose their payload (they keep any clock
// reference), so the first frame the demuxer meets is that key frame. Only
// H.264, the one codec the demuxer searches key frames for; other films
// seek as the demuxer does.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace velora::platform {

// What the film's first packets say of it: where its packets lie, its
// program's video stream and clock. The demuxer counts its time from the
// first clock reference of the program, so a time stamp less that is a
// time of the demuxer's (and of the seeks it is asked).
struct FilmLayout {
    int phase = -1;    // where packets start, as an offset modulo 188; -1 while unknown
    int pmt_pid = -1;  // the first program's table
    int video_pid = -1;
    bool h264 = false;
    int pcr_pid = -1;
    std::optional<std::uint64_t> first_pcr;  // 90 kHz

    bool known() const { return phase >= 0 && video_pid >= 0 && h264 && first_pcr.has_value(); }
};

// Takes what `length` bytes of the film read at `offset` tell of its
// layout: the reads from its start, in their order.
void track_film_layout(FilmLayout& layout, const std::uint8_t* data, std::size_t length, std::uint64_t offset);

// Whether the start of a video frame's data (H.264, with its start codes)
// is a frame the demuxer takes to start from: a picture coded alone (an
// IDR, or an I slice starting the picture) after its parameter sets.
bool h264_key_frame(const std::uint8_t* data, std::size_t length);

// A video packet before the key frame, whose payload the demuxer does not
// get to see.
struct HiddenPacket {
    std::uint64_t offset = 0;
    int adaptation = -1;  // its adaptation field's length byte; -1 for none
};

// The search from one start of the demuxer's. Fed the film's bytes from
// `from` on, in order, until done.
class KeyFrameSearch {
public:
    // `target` is the seek's time, in nanoseconds of the demuxer's clock.
    // `until`, where an earlier search of the same seek started: the
    // demuxer stepped back from there, so this one searches up to it.
    KeyFrameSearch(const FilmLayout& layout, std::uint64_t target, std::uint64_t from, std::optional<std::uint64_t> until);

    void feed(const std::uint8_t* data, std::size_t length);
    // The film ended before the search was done.
    void end();

    // Done: a video frame from after the target was met (or the frame at
    // `until`, or the film's end).
    bool done() const { return m_done; }
    // Where the packet starting the last key frame at or before the target
    // lies, from `from` on.
    std::optional<std::uint64_t> key_frame() const { return m_key; }
    // The video packets from `from` up to the key frame; none without one.
    std::vector<HiddenPacket> hidden() const;

private:
    void take_packet(const std::uint8_t* packet, std::uint64_t offset);
    void close_frame();
    std::uint64_t ticks_since_start(std::uint64_t stamp) const;

    FilmLayout m_layout;
    std::uint64_t m_target;  // 90 kHz since the demuxer's start
    std::optional<std::uint64_t> m_until;
    std::uint64_t m_at;      // the offset of the next byte fed
    std::vector<std::uint8_t> m_partial;  // a packet split between feeds
    bool m_done = false;
    std::optional<std::uint64_t> m_key;
    std::vector<HiddenPacket> m_packets;

    // The video frame being read: where it started, its presentation time,
    // and the first bytes of its data.
    bool m_in_frame = false;
    std::uint64_t m_frame_offset = 0;
    std::optional<std::uint64_t> m_frame_pts;
    std::vector<std::uint8_t> m_frame_start;
};

// Takes the payload off the hidden packets that `length` bytes of the film
// at `offset` hold, any part of them: each becomes a packet of its
// adaptation field alone (its clock reference kept), so a read that splits
// a packet changes the same bytes as one that holds it whole.
void hide_payloads(std::uint8_t* data, std::size_t length, std::uint64_t offset, const std::vector<HiddenPacket>& hidden);

}  // namespace velora::platform
