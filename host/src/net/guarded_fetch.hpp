#pragma once
#include "net/address_guard.hpp"
#include "net/fetch_options.hpp"
#include "net/proxy_env.hpp"

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace velora {

// The largest body a guarded request accepts: a playlist or panel answer
// is far below it, anything above is not worth holding in memory.
inline constexpr std::size_t k_max_body_bytes = 104'857'600;
inline constexpr int k_max_hops = 6;  // the first request and five redirects
// The caller's headers: a page sends three short ones (content type, app
// key and protocol), and servers commonly refuse a request head above 8 to
// 16 KB. Far above what a page sends, these bound the work of building the
// transfer's header list, which takes time growing with the square of its
// length (200,000 headers held a worker for over a minute).
inline constexpr std::size_t k_max_request_headers = 100;
inline constexpr std::size_t k_max_request_header_bytes = 16'384;  // names and values together
// Time limits of one request: a host that does not even accept the
// connection is given up on well before a slow transfer would be.
inline constexpr std::chrono::milliseconds k_fetch_connect_timeout{8'000};
inline constexpr std::uint64_t k_fetch_default_limit_ms = 12'000;
inline constexpr std::uint64_t k_fetch_min_limit_ms = 1'000;
inline constexpr std::uint64_t k_fetch_max_limit_ms = 120'000;

// How names are resolved; tests replace either resolver.
struct FetchResolvers {
    // The DNS-over-HTTPS answer, or none to ask the system.
    std::function<std::optional<std::vector<Ipv4Address>>(std::string_view host)> doh;
    // The system resolver's addresses for (host, port); empty on failure.
    std::function<std::vector<IpAddress>(std::string_view host, std::uint16_t port)> system;
};

FetchResolvers default_fetch_resolvers();

using FetchOutcome = std::variant<FetchResult, std::string>;  // the result, or the failure text

// Performs one request for the page through the guard: only http(s), no
// internal host or address unless it is the allowed host, every redirect hop
// tested again, the connection pinned to the tested address and its socket
// checked at connect time, size and time limits. Blocks; call it on a worker.
FetchOutcome guarded_fetch(std::string_view url, const FetchOptions& options,
                           const FetchResolvers& resolvers = default_fetch_resolvers());

// The total time limit applied for a requested one (1 s to 120 s, 12 s when absent).
std::uint64_t fetch_time_limit(const std::optional<std::uint64_t>& requested);

// Entries in the client cache right now (it is emptied at 32).
std::size_t client_cache_size();

}  // namespace velora
