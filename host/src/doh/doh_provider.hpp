#pragma once
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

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
    std::vector<std::array<std::uint8_t, 4>> addresses;
    std::chrono::steady_clock::time_point expires;
};

// The resolver's answers by lower-cased host name; the lock is never held
// across a wait.
class DohCache {
public:
    static constexpr std::size_t k_capacity = 256;
    void clear();
    [[nodiscard]] std::size_t size() const;
    // Used by the resolver.
    std::mutex& mutex() { return m_mutex; }
    std::unordered_map<std::string, DohCacheEntry>& entries() { return m_entries; }

private:
    mutable std::mutex m_mutex;
    std::unordered_map<std::string, DohCacheEntry> m_entries;
};

extern DohCache DOH_CACHE;

// Stores the id unchanged and empties the cache, also when the id is the one
// already in force, so no answer of another provider is served afterwards.
void set_doh_provider(std::uint8_t id);

}  // namespace velora
