#pragma once
// The few fields of an MPEG-TS packet the film reader looks at, read from
// its 188 bytes. Callers hand whole packets: every read here stays inside
// one.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace velora::platform {

inline constexpr std::size_t k_ts_packet_bytes = 188;
inline constexpr std::uint8_t k_ts_sync = 0x47;
// The clock references and time stamps are 33-bit counts of 90 kHz.
inline constexpr std::uint64_t k_ts_clock_mask = (std::uint64_t{1} << 33) - 1;

// Whether a packet starts at `at` of `length` bytes: its sync byte, and the
// next packet's where the bytes reach it (a payload byte may equal a sync
// byte; two a packet apart rarely do).
inline bool ts_packet_at(const std::uint8_t* data, std::size_t length, std::size_t at) {
    if (at + k_ts_packet_bytes > length || data[at] != k_ts_sync) return false;
    return at + k_ts_packet_bytes >= length || data[at + k_ts_packet_bytes] == k_ts_sync;
}

inline int ts_pid(const std::uint8_t* packet) {
    return ((packet[1] & 0x1f) << 8) | packet[2];
}

inline bool ts_unit_start(const std::uint8_t* packet) {
    return (packet[1] & 0x40) != 0;
}

inline bool ts_has_adaptation(const std::uint8_t* packet) {
    return (packet[3] & 0x20) != 0;
}

inline bool ts_has_payload(const std::uint8_t* packet) {
    return (packet[3] & 0x10) != 0;
}

// Where the payload starts; past the packet when the adaptation field
// claims more than it holds.
inline std::size_t ts_payload_start(const std::uint8_t* packet) {
    return ts_has_adaptation(packet) ? std::size_t{5} + packet[4] : std::size_t{4};
}

// The base of the packet's clock reference, when it carries one.
inline std::optional<std::uint64_t> ts_pcr(const std::uint8_t* packet) {
    if (!ts_has_adaptation(packet) || packet[4] < 7 || (packet[5] & 0x10) == 0) return std::nullopt;
    return (std::uint64_t{packet[6]} << 25) | (std::uint64_t{packet[7]} << 17) | (std::uint64_t{packet[8]} << 9) |
           (std::uint64_t{packet[9]} << 1) | (std::uint64_t{packet[10]} >> 7);
}

}  // namespace velora::platform
