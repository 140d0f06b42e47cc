#include "doh/doh_message.hpp"

#include <algorithm>
#include <cassert>

namespace velora {
namespace {

constexpr std::uint16_t k_type_a = 1;
constexpr std::uint16_t k_class_in = 1;
constexpr std::uint16_t k_flag_rd = 0x0100;
constexpr std::size_t k_a_rdata_size = 4;
// TYPE, CLASS, TTL and RDLENGTH after a record's owner name.
constexpr std::size_t k_record_fixed_size = 10;
constexpr std::uint8_t k_pointer_mark = 0xC0;

std::uint16_t read_u16(std::span<const std::uint8_t> m, std::size_t pos) {
    return static_cast<std::uint16_t>((m[pos] << 8) | m[pos + 1]);
}

std::uint32_t read_u32(std::span<const std::uint8_t> m, std::size_t pos) {
    return (std::uint32_t{m[pos]} << 24) | (std::uint32_t{m[pos + 1]} << 16) | (std::uint32_t{m[pos + 2]} << 8) |
           std::uint32_t{m[pos + 3]};
}

void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}

// True when `count` bytes from `pos` lie inside the message; written so that
// a position already past the end cannot wrap around.
bool fits(std::span<const std::uint8_t> m, std::size_t pos, std::size_t count) {
    return pos <= m.size() && count <= m.size() - pos;
}

}  // namespace

std::string_view to_string(DohCode code) {
    switch (code) {
    case DohCode::ok: return "ok";
    case DohCode::bad_label: return "bad label";
    case DohCode::too_small: return "reply too small";
    case DohCode::bad_rcode: return "error code in reply";
    case DohCode::bad_name: return "name past the end";
    case DohCode::out_of_range: return "record past the end";
    case DohCode::no_address: return "no A record";
    }
    return "unknown";
}

DohQuery encode_doh_query(std::string_view name) {
    DohQuery query;
    std::vector<std::uint8_t>& out = query.bytes;
    out.reserve(name.size() + k_doh_query_overhead);
    put_u16(out, 0);          // ID 0 (RFC 8484 4.1: friendlier to HTTP caches)
    put_u16(out, k_flag_rd);  // recursion desired, nothing else
    put_u16(out, 1);          // QDCOUNT
    put_u16(out, 0);          // ANCOUNT
    put_u16(out, 0);          // NSCOUNT
    put_u16(out, 0);          // ARCOUNT
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = name.find('.', start);
        const std::string_view label =
            dot == std::string_view::npos ? name.substr(start) : name.substr(start, dot - start);
        if (label.empty() || label.size() > k_dns_max_label) return {DohCode::bad_label, {}};
        out.push_back(static_cast<std::uint8_t>(label.size()));
        for (char c : label) out.push_back(static_cast<std::uint8_t>(c));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    out.push_back(0);
    put_u16(out, k_type_a);
    put_u16(out, k_class_in);
    // Every '.' became a length byte and one more leads the first label, so
    // the name takes its own size + 2 bytes with the terminator; header and
    // QTYPE/QCLASS add 16.
    assert(out.size() == name.size() + k_doh_query_overhead);
    return query;
}

std::optional<std::size_t> skip_dns_name(std::span<const std::uint8_t> message, std::size_t pos) {
    // Pointers are never followed, so a pointer loop cannot make this spin:
    // every step moves forward by at least one byte and stops at the end.
    while (pos < message.size()) {
        const std::uint8_t b = message[pos];
        if (b == 0) return pos + 1;
        if (b >= k_pointer_mark) {
            if (pos + 1 < message.size()) return pos + 2;
            return std::nullopt;
        }
        // 0x40..0xBF (the extended label types) count as lengths too.
        pos += std::size_t{b} + 1;
    }
    return std::nullopt;
}

DohAnswer decode_doh_answer(std::span<const std::uint8_t> reply) {
    if (reply.size() < k_dns_header_size) return {DohCode::too_small, {}, 0};
    if ((reply[3] & 0x0F) != 0) return {DohCode::bad_rcode, {}, 0};

    std::size_t pos = k_dns_header_size;
    const std::uint16_t qdcount = read_u16(reply, 4);
    for (std::uint16_t i = 0; i < qdcount; ++i) {
        const auto next = skip_dns_name(reply, pos);
        if (!next) return {DohCode::bad_name, {}, 0};
        // QTYPE and QCLASS are skipped unread; a reply cut inside them fails
        // at the next name, or gives no address when no answer follows.
        pos = *next + 4;
    }

    DohAnswer answer;
    const std::uint16_t ancount = read_u16(reply, 6);
    for (std::uint16_t i = 0; i < ancount; ++i) {
        const auto next = skip_dns_name(reply, pos);
        if (!next) return {DohCode::bad_name, {}, 0};
        pos = *next;
        if (!fits(reply, pos, k_record_fixed_size)) return {DohCode::out_of_range, {}, 0};
        const std::uint16_t type = read_u16(reply, pos);
        const std::uint32_t ttl = read_u32(reply, pos + 4);
        const std::uint16_t rdlength = read_u16(reply, pos + 8);
        const std::size_t rdata = pos + k_record_fixed_size;
        // CLASS is not examined; CNAME, AAAA and odd-sized A records add nothing.
        if (type == k_type_a && rdlength == k_a_rdata_size) {
            if (!fits(reply, rdata, k_a_rdata_size)) return {DohCode::out_of_range, {}, 0};
            answer.addresses.push_back({reply[rdata], reply[rdata + 1], reply[rdata + 2], reply[rdata + 3]});
            answer.min_ttl = answer.addresses.size() == 1 ? ttl : std::min(answer.min_ttl, ttl);
        }
        // Skipped RDATA is not read, so it is not bounds-tested: an overrun
        // shows when a further record is read.
        pos = rdata + rdlength;
    }
    if (answer.addresses.empty()) return {DohCode::no_address, {}, 0};
    return answer;
}

std::chrono::seconds doh_cache_ttl(std::uint32_t ttl) {
    return std::clamp(std::chrono::seconds{ttl}, k_doh_min_ttl, k_doh_max_ttl);
}

}  // namespace velora
