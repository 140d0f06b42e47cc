#pragma once
// One MPEG-TS packet as a muxer writes it, for the suites that read films
// packet by packet: the payload at the packet's end, an adaptation field
// before it filling the rest (with a clock reference when one is given).
// Stuffing is 0xff, which never passes for a sync byte.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <vector>

namespace velora::test {

inline std::vector<std::uint8_t> ts_packet(int pid, bool unit_start, std::optional<std::uint64_t> pcr, const std::vector<std::uint8_t>& payload,
                                           std::uint8_t counter = 0) {
    constexpr std::size_t k_bytes = 188;
    std::vector<std::uint8_t> p(k_bytes, 0xff);
    p[0] = 0x47;
    p[1] = static_cast<std::uint8_t>((unit_start ? 0x40 : 0) | ((pid >> 8) & 0x1f));
    p[2] = static_cast<std::uint8_t>(pid & 0xff);
    const std::size_t adaptation = k_bytes - 4 - payload.size();  // the field's bytes, with its length byte
    const bool field = adaptation > 0 || pcr.has_value();
    p[3] = static_cast<std::uint8_t>((payload.empty() ? 0 : 0x10) | (field ? 0x20 : 0) | (counter & 0x0f));
    if (field) {
        p[4] = static_cast<std::uint8_t>(adaptation - 1);
        if (adaptation > 1) p[5] = pcr ? 0x10 : 0x00;  // flags: a clock reference or nothing
        if (pcr) {
            const std::uint64_t base = *pcr & ((std::uint64_t{1} << 33) - 1);
            p[6] = static_cast<std::uint8_t>(base >> 25);
            p[7] = static_cast<std::uint8_t>(base >> 17);
            p[8] = static_cast<std::uint8_t>(base >> 9);
            p[9] = static_cast<std::uint8_t>(base >> 1);
            p[10] = static_cast<std::uint8_t>(((base & 1) << 7) | 0x7e);  // reserved bits set, extension 0
            p[11] = 0;
        }
    }
    std::copy(payload.begin(), payload.end(), p.begin() + static_cast<long>(4 + adaptation));
    return p;
}

}  // namespace velora::test
