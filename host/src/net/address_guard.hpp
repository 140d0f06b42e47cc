#pragma once
// The anti-SSRF guard shared by the fetch proxy and the external player: the
// one host the page may exempt, the test of a host text before resolution
// and the test of one address. Pure apart from the allowed host's lock.
#include "base/ip_address.hpp"

#include <array>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velora {

// Why the guard lets a host or an address through, or refuses it.
enum class GuardVerdict : std::uint8_t {
    allow_public,        // an address outside every internal range
    allow_name,          // no address literal: the addresses it resolves to decide
    allow_exempt,        // the allowed host, exempt from every test
    deny_empty,          // nothing left once the brackets are gone
    deny_local_name,     // localhost, *.localhost, *.local
    deny_this_network,   // 0.0.0.0/8; also :: and ::1, read as IPv4-compatible
    deny_private,        // 10.0.0.0/8, 172.16.0.0/12, 192.168.0.0/16
    deny_shared,         // 100.64.0.0/10, carrier-grade NAT
    deny_loopback,       // 127.0.0.0/8
    deny_link_local,     // 169.254.0.0/16, cloud metadata included
    deny_broadcast,      // 255.255.255.255
    deny_multicast_v4,   // 224.0.0.0/4
    deny_reserved,       // 240.0.0.0/4 apart from the broadcast address
    deny_ipv4_compatible,  // ::/96, the deprecated IPv4-compatible block
    deny_multicast_v6,   // ff00::/8
    deny_unique_local,   // fc00::/7
    deny_link_local_v6,  // fe80::/9: link-local and the former site-local
};

std::string_view to_string(GuardVerdict verdict);

// True for every deny_* verdict: the caller refuses the request.
[[nodiscard]] bool is_denied(GuardVerdict verdict);

// The address's verdict. The IPv4 address inside an IPv4-mapped, a NAT64
// (64:ff9b::/96, 64:ff9b:1::/48) or a 6to4 (2002::/16) address, and the
// server and client addresses inside a Teredo one (2001:0::/32), are judged
// by the IPv4 rule, as the gateway or relay would reach them; the deprecated
// IPv4-compatible block ::/96 is refused whatever it holds.
[[nodiscard]] GuardVerdict classify_ip(const IpAddress& address);

// The host text's verdict before any name resolution: brackets at the ends
// dropped, ASCII lower-cased, the local names, a zone index cut, then the
// standard literals and the numeric IPv4 shorthands ("0x7f.1", "2130706433").
[[nodiscard]] GuardVerdict classify_host(std::string_view host);

// The exemption first (the host equals `allowed` apart from ASCII letter
// case), then classify_host.
[[nodiscard]] GuardVerdict classify_request_host(std::string_view host, const std::optional<std::string>& allowed);

// The boolean tests the fetch proxy and mpv_play call; true means internal.
[[nodiscard]] bool is_internal_host(std::string_view host);
[[nodiscard]] bool is_internal_ip(const IpAddress& address);

// The numeric IPv4 shorthands that URL parsers and inet_aton accept: one to
// four parts, each decimal, octal (leading '0') or hexadecimal ("0x"), with at
// most one '+' after the prefix; the last part fills the remaining bytes.
// Expects lower-case text.
[[nodiscard]] std::optional<Ipv4Address> parse_ipv4_numeric(std::string_view text);

// The one host the page may exempt. Absent at start-up and held in memory
// only; when present it is non-empty, trimmed and ASCII lower-case.
class AllowedHost {
public:
    [[nodiscard]] std::optional<std::string> get() const;
    void replace(std::optional<std::string> host);

private:
    mutable std::mutex m_mutex;
    std::optional<std::string> m_host;
};

extern AllowedHost ALLOWED_HOST;

// A copy of ALLOWED_HOST; a request takes one at its start and keeps it.
[[nodiscard]] std::optional<std::string> allowed_host();

// The form set_allowed_host stores: Unicode white space trimmed from both
// ends, A-Z lower-cased, nothing else changed; none when nothing is left.
[[nodiscard]] std::optional<std::string> normalize_allowed_host(std::string_view host);

// Body of the set_allowed_host command (page call appNative.setAllowedHost):
// an absent host, or one that is only white space, clears the exemption.
void set_allowed_host(std::optional<std::string_view> host);

}  // namespace velora
