#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "base/ip_address.hpp"

namespace velora {

struct DohProvider {
    std::uint8_t id;
    std::string_view label;
    std::string_view url;  // https, default port, path "/dns-query"
    std::array<std::string_view, 2> bootstrap;  // the provider's own IPv4 addresses, first then second
};

// Ids 1 to 4 in order; the endpoints and bootstrap addresses are build
// settings (see host/cmake/BuildSettings.cmake).
extern const std::array<DohProvider, 4> DOH_PROVIDERS;

// The record with this id, or nullptr (0 and 5..255 select none: lookups
// then go to the system resolver).
const DohProvider* find_doh_provider(std::uint8_t id);

// 0 off, 1..4 a provider, anything else stored as given and acting as off.
// One byte read and written atomically; 1 before any setting.
extern std::atomic<std::uint8_t> CURRENT_DOH_PROVIDER;

struct DohCacheEntry {
    std::vector<Ipv4Address> addresses;
    std::chrono::steady_clock::time_point expires;
};

// The cache key of a host: A-Z lower-cased, nothing else changed.
[[nodiscard]] std::string doh_cache_key(std::string_view host);

// The resolver's answers by lower-cased host name; the lock is never held
// across a wait. Times come from the caller, so the monotonic clock can be
// replaced in tests.
class DohCache {
public:
    using TimePoint = std::chrono::steady_clock::time_point;
    static constexpr std::size_t k_capacity = 256;
    void clear();
    [[nodiscard]] std::size_t size() const;

    // A copy of the host's addresses while its entry lives (expires after
    // `now`). An expired entry stays until an insertion replaces or purges it.
    [[nodiscard]] std::optional<std::vector<Ipv4Address>> lookup(std::string_view host, TimePoint now) const;

    // Stores the addresses until now + ttl, replacing the host's entry. When
    // the cache is full, expired entries go first, and if that frees nothing
    // every entry goes: no per-entry bookkeeping, and the next lookups refill it.
    void insert(std::string_view host, std::vector<Ipv4Address> addresses, std::chrono::seconds ttl, TimePoint now);

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, DohCacheEntry> m_entries;
};

extern DohCache DOH_CACHE;

// Stores the id unchanged and empties the cache, also when the id is the one
// already in force, so no answer of another provider is served afterwards.
void set_doh_provider(std::uint8_t id);

// What the transport hands back from one query: the HTTP status and the whole body.
struct DohHttpReply {
    std::uint16_t status = 0;
    std::vector<std::uint8_t> body;
};

// Sends one query to the provider and waits for the reply: POST to
// provider.url with "content-type" and "accept" both k_doh_media_type, the
// provider's host fixed to its two bootstrap addresses (port from the URL,
// else 443), k_doh_connect_timeout to connect, k_doh_total_timeout for the
// whole request, no redirects. None for every failure before the whole body
// arrived (bad URL, client build, send, time-out, body read).
using DohTransport =
    std::function<std::optional<DohHttpReply>(const DohProvider& provider, std::span<const std::uint8_t> query)>;

inline constexpr std::string_view k_doh_media_type = "application/dns-message";
// A lookup delays the request it serves: past these limits the system
// resolver is asked instead.
inline constexpr std::chrono::seconds k_doh_connect_timeout{3};
inline constexpr std::chrono::seconds k_doh_total_timeout{4};

using DohClock = std::function<std::chrono::steady_clock::time_point()>;

// The IPv4 addresses of `host` from the current provider, through DOH_CACHE;
// never an empty list. None (ask the system resolver) when DNS-over-HTTPS is
// off, the host is an address literal or a bad name, or the lookup fails in
// any way. Blocks in the transport; call it from a worker thread.
[[nodiscard]] std::optional<std::vector<Ipv4Address>> doh_resolve(std::string_view host, const DohTransport& transport);
[[nodiscard]] std::optional<std::vector<Ipv4Address>> doh_resolve(std::string_view host, const DohTransport& transport,
                                                                  const DohClock& now);

}  // namespace velora
