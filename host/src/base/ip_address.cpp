/*
 * Parses host text as an IPv4 or IPv6 literal, refusing shorthand and octal forms that looser
 * parsers accept. parse_ip_literal tries dotted IPv4 first, and tries IPv6 only when the text
 * holds a colon. The IPv6 parser splits the text at a single "::" and collects the groups on each
 * side with append_groups. It then puts the head at the front and the tail at the back of eight
 * groups, leaving zeros between them.
 */
#include "base/ip_address.hpp"

#include <cstddef>

namespace velora {
namespace {

constexpr std::size_t k_ipv4_parts = 4;
constexpr std::size_t k_ipv6_groups = 8;

// Value of a decimal or hexadecimal digit of either case, or -1.
int digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::optional<Ipv4Address> parse_ipv4_strict(std::string_view s) {
    Ipv4Address out{};
    std::size_t part = 0;
    std::size_t i = 0;
    while (true) {
        // A fifth part, as in "1.2.3.4.5", is refused here.
        if (part == k_ipv4_parts) return std::nullopt;
        const std::size_t start = i;
        unsigned value = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
            // A fourth digit is refused at once, so "1000.0.0.1" fails before value grows.
            if (i - start == 3) return std::nullopt;
            value = value * 10 + static_cast<unsigned>(s[i] - '0');
            ++i;
        }
        const std::size_t len = i - start;
        // "010" is refused here: inet_aton would read it as octal 8.
        if (len == 0 || (len > 1 && s[start] == '0') || value > 255) return std::nullopt;
        out[part++] = static_cast<std::uint8_t>(value);
        if (i == s.size()) break;
        if (s[i] != '.') return std::nullopt;
        ++i;
    }
    // Fewer than four parts, as in "1.2.3", fail here.
    if (part != k_ipv4_parts) return std::nullopt;
    return out;
}

struct Groups {
    std::array<std::uint16_t, k_ipv6_groups> value{};
    std::size_t count = 0;
};

// Appends the colon-separated groups of `s` (empty text: none). Only the run
// after "::", or the whole text when there is none, may end in dotted IPv4.
bool append_groups(std::string_view s, bool v4_tail_allowed, Groups& out) {
    if (s.empty()) return true;
    std::size_t start = 0;
    while (true) {
        const std::size_t colon = s.find(':', start);
        const std::string_view piece =
            colon == std::string_view::npos ? s.substr(start) : s.substr(start, colon - start);
        if (colon == std::string_view::npos && v4_tail_allowed && piece.find('.') != std::string_view::npos) {
            const auto v4 = parse_ipv4_strict(piece);
            if (!v4 || out.count + 2 > k_ipv6_groups) return false;
            out.value[out.count++] = static_cast<std::uint16_t>(((*v4)[0] << 8) | (*v4)[1]);
            out.value[out.count++] = static_cast<std::uint16_t>(((*v4)[2] << 8) | (*v4)[3]);
            return true;
        }
        // Empty pieces come from a stray single colon, such as a leading ":1" or a trailing "1:",
        // and are refused.
        if (piece.empty() || piece.size() > 4 || out.count == k_ipv6_groups) return false;
        unsigned group = 0;
        for (char c : piece) {
            const int d = digit_value(c);
            // Any character that is not a hex digit refuses the address, including a zone suffix
            // such as "%eth0".
            if (d < 0) return false;
            group = group * 16 + static_cast<unsigned>(d);
        }
        out.value[out.count++] = static_cast<std::uint16_t>(group);
        if (colon == std::string_view::npos) return true;
        start = colon + 1;
    }
}

std::optional<Ipv6Address> parse_ipv6_strict(std::string_view s) {
    Groups head;
    Groups tail;
    const std::size_t gap = s.find("::");
    if (gap == std::string_view::npos) {
        if (!append_groups(s, true, head) || head.count != k_ipv6_groups) return std::nullopt;
    } else {
        // A second "::" would leave the place of the zero run ambiguous. ":::" also fails here,
        // because the search from gap+1 sees the overlapping pair.
        if (s.find("::", gap + 1) != std::string_view::npos) return std::nullopt;
        if (!append_groups(s.substr(0, gap), false, head)) return std::nullopt;
        if (!append_groups(s.substr(gap + 2), true, tail)) return std::nullopt;
        // "::" stands for at least one zero group.
        if (head.count + tail.count >= k_ipv6_groups) return std::nullopt;
    }
    std::array<std::uint16_t, k_ipv6_groups> groups{};
    for (std::size_t i = 0; i < head.count; ++i) groups[i] = head.value[i];
    // For example, "1::2" gives head [1] and tail [2]: groups 0 and 7 are set and groups 1 through
    // 6 stay zero. "::" alone leaves all eight zero.
    for (std::size_t i = 0; i < tail.count; ++i) groups[k_ipv6_groups - tail.count + i] = tail.value[i];
    Ipv6Address out{};
    for (std::size_t i = 0; i < k_ipv6_groups; ++i) {
        // Each group is stored high byte first, in network order.
        out[2 * i] = static_cast<std::uint8_t>(groups[i] >> 8);
        out[2 * i + 1] = static_cast<std::uint8_t>(groups[i] & 0xFF);
    }
    return out;
}

}  // namespace

std::optional<IpAddress> parse_ip_literal(std::string_view text) {
    if (const auto v4 = parse_ipv4_strict(text)) return IpAddress{*v4};
    if (text.find(':') == std::string_view::npos) return std::nullopt;
    if (const auto v6 = parse_ipv6_strict(text)) return IpAddress{*v6};
    return std::nullopt;
}

}  // namespace velora
