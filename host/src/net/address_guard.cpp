#include "net/address_guard.hpp"

#include <algorithm>
#include <limits>
#include <utility>

namespace velora {
namespace {

constexpr std::size_t k_ipv4_parts = 4;
constexpr std::uint64_t k_u64_max = std::numeric_limits<std::uint64_t>::max();

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string ascii_lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = ascii_lower(c);
    return out;
}

// Value of a decimal or hexadecimal digit of either case, or -1.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

GuardVerdict classify_v4(const Ipv4Address& a) {
    if (a[0] == 0) return GuardVerdict::deny_this_network;
    if (a[0] == 10) return GuardVerdict::deny_private;
    if (a[0] == 100 && (a[1] & 0xC0) == 64) return GuardVerdict::deny_shared;
    if (a[0] == 127) return GuardVerdict::deny_loopback;
    if (a[0] == 169 && a[1] == 254) return GuardVerdict::deny_link_local;
    if (a[0] == 172 && (a[1] & 0xF0) == 16) return GuardVerdict::deny_private;
    if (a[0] == 192 && a[1] == 168) return GuardVerdict::deny_private;
    if (a[0] == 255 && a[1] == 255 && a[2] == 255 && a[3] == 255) return GuardVerdict::deny_broadcast;
    // A multicast group is joined on the local network, never served as a
    // panel or a stream over HTTP; 240/4 is unassigned, and a host that
    // answers there is not on the public internet.
    if ((a[0] & 0xF0) == 0xE0) return GuardVerdict::deny_multicast_v4;
    if ((a[0] & 0xF0) == 0xF0) return GuardVerdict::deny_reserved;
    // Benchmarking 198.18/15 and the documentation ranges are not internal here.
    return GuardVerdict::allow_public;
}

GuardVerdict classify_v6(const Ipv6Address& b) {
    bool first_80_zero = true;
    for (std::size_t i = 0; i < 10; ++i) first_80_zero = first_80_zero && b[i] == 0;
    const Ipv4Address low{b[12], b[13], b[14], b[15]};
    // ::ffff:127.0.0.1 reaches 127.0.0.1 through a dual-stack socket.
    if (first_80_zero && b[10] == 0xFF && b[11] == 0xFF) return classify_v4(low);
    // IPv4-compatible, deprecated since 2006: no public host has such an
    // address, and stacks that still route it reach the IPv4 address inside.
    // An internal one keeps its own reason (:: reads as 0.0.0.0, ::1 as 0.0.0.1).
    if (first_80_zero && b[10] == 0 && b[11] == 0) {
        const auto v = classify_v4(low);
        return is_denied(v) ? v : GuardVerdict::deny_ipv4_compatible;
    }
    // A NAT64 gateway (64:ff9b::/96, 64:ff9b:1::/48) or a 6to4 relay
    // (2002::/16) forwards to the IPv4 address inside: 64:ff9b::a00:1 is
    // 10.0.0.1 on the gateway's network, so an internal one is refused.
    const bool nat64 = b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B &&
                       ((b[4] == 0 && b[5] == 0 && b[6] == 0 && b[7] == 0 && b[8] == 0 && b[9] == 0 && b[10] == 0 && b[11] == 0) ||
                        (b[4] == 0 && b[5] == 1));
    if (nat64) {
        if (const auto v = classify_v4(low); is_denied(v)) return v;
    }
    if (b[0] == 0x20 && b[1] == 0x02) {
        if (const auto v = classify_v4(Ipv4Address{b[2], b[3], b[4], b[5]}); is_denied(v)) return v;
    }
    // Teredo (2001:0::/32) carries its server's IPv4 address in bits 32-63
    // and its client's, every bit inverted, in bits 96-127; a relay sends to
    // them, so either one internal is refused as 6to4's is, and a Teredo
    // address with both public stays an ordinary internet host.
    if (b[0] == 0x20 && b[1] == 0x01 && b[2] == 0 && b[3] == 0) {
        if (const auto v = classify_v4(Ipv4Address{b[4], b[5], b[6], b[7]}); is_denied(v)) return v;
        const auto inverted = [](std::uint8_t x) { return static_cast<std::uint8_t>(~x); };
        const Ipv4Address client{inverted(b[12]), inverted(b[13]), inverted(b[14]), inverted(b[15])};
        if (const auto v = classify_v4(client); is_denied(v)) return v;
    }
    if (b[0] == 0xFF) return GuardVerdict::deny_multicast_v6;
    if ((b[0] & 0xFE) == 0xFC) return GuardVerdict::deny_unique_local;
    // First group masked with 0xff80 equal to 0xfe80: fe80::/10 and fec0::/10.
    if (b[0] == 0xFE && (b[1] & 0x80) == 0x80) return GuardVerdict::deny_link_local_v6;
    return GuardVerdict::allow_public;
}

// One part of the numeric shorthand: "0x" hexadecimal, a leading '0' octal,
// else decimal; at most one '+' right after the prefix, never a '-'.
std::optional<std::uint64_t> parse_numeric_part(std::string_view p) {
    unsigned base = 10;
    std::size_t i = 0;
    if (p.size() >= 2 && p[0] == '0' && p[1] == 'x') {
        base = 16;
        i = 2;
    } else if (p.size() >= 2 && p[0] == '0') {
        base = 8;
        i = 1;
    }
    if (i < p.size() && p[i] == '+') ++i;
    // Empty part, prefix alone or sign alone.
    if (i == p.size()) return std::nullopt;
    std::uint64_t value = 0;
    for (; i < p.size(); ++i) {
        const int d = p[i] >= 'A' && p[i] <= 'F' ? -1 : digit_value(p[i]);
        if (d < 0 || static_cast<unsigned>(d) >= base) return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(d);
        if (value > (k_u64_max - digit) / base) return std::nullopt;
        value = value * base + digit;
    }
    return value;
}

// UTF-8 of every character with the White_Space property. Each multi-byte
// form starts with a lead byte, so a match at either end of valid UTF-8 is a
// whole character.
constexpr std::array<std::string_view, 25> k_white_space = {
    "\t", "\n", "\v", "\f", "\r", " ",
    "\xC2\x85", "\xC2\xA0", "\xE1\x9A\x80",
    "\xE2\x80\x80", "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85",
    "\xE2\x80\x86", "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A",
    "\xE2\x80\xA8", "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80",
};

// An empty entry would match forever.
static_assert(std::ranges::none_of(k_white_space, [](std::string_view ws) { return ws.empty(); }));

std::string_view trim_white_space(std::string_view text) {
    bool trimmed = true;
    while (trimmed) {
        trimmed = false;
        for (std::string_view ws : k_white_space) {
            if (text.starts_with(ws)) {
                text.remove_prefix(ws.size());
                trimmed = true;
            }
            if (text.ends_with(ws)) {
                text.remove_suffix(ws.size());
                trimmed = true;
            }
        }
    }
    return text;
}

}  // namespace

std::string_view to_string(GuardVerdict verdict) {
    switch (verdict) {
    case GuardVerdict::allow_public: return "public address";
    case GuardVerdict::allow_name: return "host name";
    case GuardVerdict::allow_exempt: return "allowed host";
    case GuardVerdict::deny_empty: return "empty host";
    case GuardVerdict::deny_local_name: return "local name";
    case GuardVerdict::deny_this_network: return "this network";
    case GuardVerdict::deny_private: return "private network";
    case GuardVerdict::deny_shared: return "shared address space";
    case GuardVerdict::deny_loopback: return "loopback";
    case GuardVerdict::deny_link_local: return "link-local";
    case GuardVerdict::deny_broadcast: return "broadcast";
    case GuardVerdict::deny_multicast_v4: return "IPv4 multicast";
    case GuardVerdict::deny_reserved: return "reserved IPv4 block";
    case GuardVerdict::deny_ipv4_compatible: return "IPv4-compatible IPv6";
    case GuardVerdict::deny_multicast_v6: return "IPv6 multicast";
    case GuardVerdict::deny_unique_local: return "IPv6 unique local";
    case GuardVerdict::deny_link_local_v6: return "IPv6 link-local";
    }
    return "unknown";
}

bool is_denied(GuardVerdict verdict) {
    switch (verdict) {
    case GuardVerdict::allow_public:
    case GuardVerdict::allow_name:
    case GuardVerdict::allow_exempt: return false;
    default: return true;
    }
}

GuardVerdict classify_ip(const IpAddress& address) {
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) return classify_v4(*v4);
    return classify_v6(std::get<Ipv6Address>(address));
}

GuardVerdict classify_host(std::string_view host) {
    // Brackets in any number and mix at either end: "[::1]", "[[::1]]", "]::1[".
    while (!host.empty() && (host.front() == '[' || host.front() == ']')) host.remove_prefix(1);
    while (!host.empty() && (host.back() == '[' || host.back() == ']')) host.remove_suffix(1);
    if (host.empty()) return GuardVerdict::deny_empty;

    const std::string lower = ascii_lower(host);
    std::string_view text = lower;
    // ".local" alone counts, "local" alone does not. A trailing dot
    // ("localhost.") falls through: its resolved addresses decide.
    if (text == "localhost" || text.ends_with(".localhost") || text.ends_with(".local"))
        return GuardVerdict::deny_local_name;

    // A zone index names an interface, not a host: fe80::1%en0 is fe80::1.
    text = text.substr(0, text.find('%'));

    if (const auto ip = parse_ip_literal(text)) return classify_ip(*ip);
    // URL parsers and inet_aton read "0x7f.1" or "2130706433" as 127.0.0.1,
    // so these forms would reach the address they stand for.
    if (const auto v4 = parse_ipv4_numeric(text)) return classify_v4(*v4);
    return GuardVerdict::allow_name;
}

GuardVerdict classify_request_host(std::string_view host, const std::optional<std::string>& allowed) {
    // The exemption wins over every rule, internal names included: the page
    // chose this host on purpose (a panel on the home network).
    if (allowed && ascii_lower(host) == *allowed) return GuardVerdict::allow_exempt;
    return classify_host(host);
}

bool is_internal_host(std::string_view host) { return is_denied(classify_host(host)); }

bool is_internal_ip(const IpAddress& address) { return is_denied(classify_ip(address)); }

std::optional<Ipv4Address> parse_ipv4_numeric(std::string_view text) {
    std::array<std::uint64_t, k_ipv4_parts> parts{};
    std::size_t n = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = text.find('.', start);
        if (n == k_ipv4_parts) return std::nullopt;  // a fifth part, even an empty one
        const auto part = parse_numeric_part(
            dot == std::string_view::npos ? text.substr(start) : text.substr(start, dot - start));
        if (!part) return std::nullopt;
        parts[n++] = *part;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    // The leading parts are single octets; the last fills the 5 - n bytes left.
    for (std::size_t i = 0; i + 1 < n; ++i)
        if (parts[i] > 255) return std::nullopt;
    const std::uint64_t last_limit = std::uint64_t{1} << (8 * (5 - n));
    if (parts[n - 1] >= last_limit) return std::nullopt;

    std::uint64_t value = parts[n - 1];
    for (std::size_t i = 0; i + 1 < n; ++i) value |= parts[i] << (8 * (3 - i));
    return Ipv4Address{static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>((value >> 16) & 0xFF),
                       static_cast<std::uint8_t>((value >> 8) & 0xFF), static_cast<std::uint8_t>(value & 0xFF)};
}

AllowedHost ALLOWED_HOST;

std::optional<std::string> AllowedHost::get() const {
    std::lock_guard lock(m_mutex);
    return m_host;
}

void AllowedHost::replace(std::optional<std::string> host) {
    std::lock_guard lock(m_mutex);
    m_host = std::move(host);
}

std::optional<std::string> allowed_host() { return ALLOWED_HOST.get(); }

std::optional<std::string> normalize_allowed_host(std::string_view host) {
    const std::string_view trimmed = trim_white_space(host);
    if (trimmed.empty()) return std::nullopt;
    // Only A-Z change: "ÄBC.de" is stored as "Äbc.de". Anything else (a port,
    // a scheme, a trailing dot) is kept and then simply never matches a host.
    return ascii_lower(trimmed);
}

void set_allowed_host(std::optional<std::string_view> host) {
    ALLOWED_HOST.replace(host ? normalize_allowed_host(*host) : std::nullopt);
}

}  // namespace velora
