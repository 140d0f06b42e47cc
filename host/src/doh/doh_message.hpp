#pragma once
// DNS wire messages of the DNS-over-HTTPS resolver (RFC 1035 format, RFC 8484
// transport): the A question for one name and the A addresses of a reply.
// Pure bytes in, values out.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "base/ip_address.hpp"

namespace velora {

// Why a query could not be built or a reply gave no address.
enum class DohCode : std::uint8_t {
    ok,
    bad_label,     // a name piece of 0 bytes (leading, trailing or double dot) or over 63
    too_small,     // shorter than the 12-byte header
    bad_rcode,     // the server answered with an error code (RCODE not 0)
    bad_name,      // a name runs past the end of the reply
    out_of_range,  // a record's fixed fields or an A address run past the end
    no_address,    // no answer record, or none is an A record of 4 bytes
};

std::string_view to_string(DohCode code);

inline constexpr std::size_t k_dns_header_size = 12;
inline constexpr std::size_t k_dns_max_label = 63;
// Header, the first length byte, the terminating zero, QTYPE and QCLASS.
inline constexpr std::size_t k_doh_query_overhead = 18;

struct DohQuery {
    DohCode code = DohCode::ok;
    std::vector<std::uint8_t> bytes;  // empty unless ok
};

// The query for the A records of `name`, which is sent as given (the cache
// key, already lower-cased): ID 0, RD set, one question of class IN. Label
// bytes are copied unchanged; only the length of each label is checked.
[[nodiscard]] DohQuery encode_doh_query(std::string_view name);

struct DohAnswer {
    DohCode code = DohCode::ok;
    std::vector<Ipv4Address> addresses;  // the A records in reply order; never empty when ok
    std::uint32_t min_ttl = 0;           // smallest TTL among those records
};

// The A addresses of a reply. Only RCODE is checked in the header (no ID,
// QR, opcode or TC test: the exchange is one HTTPS request), the questions
// are skipped unread, owner names are not compared with the query, and
// authority and additional sections are not read.
[[nodiscard]] DohAnswer decode_doh_answer(std::span<const std::uint8_t> reply);

// Position after the name that starts at `pos`, or none when it runs past
// the end. A compression pointer ends the name and is never followed.
[[nodiscard]] std::optional<std::size_t> skip_dns_name(std::span<const std::uint8_t> message, std::size_t pos);

// A cached answer lives at least a minute, so hosts answered with tiny TTLs
// do not cost a query per request, and at most an hour, so a moved host is
// found again within that time.
inline constexpr std::chrono::seconds k_doh_min_ttl{60};
inline constexpr std::chrono::seconds k_doh_max_ttl{3600};

// How long an answer whose smallest TTL is `ttl` stays in the cache.
[[nodiscard]] std::chrono::seconds doh_cache_ttl(std::uint32_t ttl);

}  // namespace velora
