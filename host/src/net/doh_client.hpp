#pragma once
#include "doh/doh_provider.hpp"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace velora {

// The largest DNS message there is; a provider answering more is broken or
// hostile, and its answer is dropped rather than read on.
inline constexpr std::size_t k_max_doh_reply_bytes = 65'535;

// Sends one query to the provider over HTTPS with libcurl, its name pinned
// to the two bootstrap addresses.
std::optional<DohHttpReply> doh_http_transport(const DohProvider& provider, std::span<const std::uint8_t> query);

// The current provider's answer for `host` (through the cache); none to ask
// the system resolver.
std::optional<std::vector<Ipv4Address>> doh_lookup(std::string_view host);

}  // namespace velora
