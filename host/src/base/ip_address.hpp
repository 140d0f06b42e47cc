#pragma once
// IPv4 and IPv6 addresses as values, and the standard text forms that name
// one: what the resolver answers and what the guard judges.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <variant>

namespace velora {

using Ipv4Address = std::array<std::uint8_t, 4>;
using Ipv6Address = std::array<std::uint8_t, 16>;  // no zone
using IpAddress = std::variant<Ipv4Address, Ipv6Address>;

// An address in the standard text forms and nothing else: four decimal parts
// 0..255 without leading zeros, or IPv6 as RFC 4291 section 2.2 writes it
// (hex digits of either case), no brackets, no zone.
[[nodiscard]] std::optional<IpAddress> parse_ip_literal(std::string_view text);

}  // namespace velora
