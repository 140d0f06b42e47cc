/*
 * Resolves host names to IPv4 addresses over DNS-over-HTTPS and keeps the provider table, the
 * selected provider id and one process-wide answer cache. doh_resolve reads the id once,
 * lower-cases the host into a key and serves a live cache entry if there is one. Otherwise it
 * encodes an A query, hands it to the caller's transport, checks the HTTP status, decodes the
 * reply and caches the addresses for a clamped TTL. set_doh_provider empties the cache on every
 * call. The cache mutex guards single map operations only, so no lock is held while the transport
 * waits.
 */
#include "doh/doh_provider.hpp"

#include "build_config.hpp"
#include "doh/doh_message.hpp"

#include <utility>

namespace velora {

namespace bc = build_config;

// find_doh_provider matches on the id field, not the array index, so this order only sets the
// listing order in doh_info. Each row takes its URL and its bootstrap pair from the same
// build_config index.
const std::array<DohProvider, 4> DOH_PROVIDERS = {{
    {1, "Cloudflare", bc::doh_url[0], {bc::doh_bootstrap[0][0], bc::doh_bootstrap[0][1]}},
    {2, "Google", bc::doh_url[1], {bc::doh_bootstrap[1][0], bc::doh_bootstrap[1][1]}},
    {3, "AdGuard", bc::doh_url[2], {bc::doh_bootstrap[2][0], bc::doh_bootstrap[2][1]}},
    {4, "Quad9", bc::doh_url[3], {bc::doh_bootstrap[3][0], bc::doh_bootstrap[3][1]}},
}};

std::atomic<std::uint8_t> CURRENT_DOH_PROVIDER{1};
DohCache DOH_CACHE;

// A linear scan of four rows. Any id not in the table, including 0, gives nullptr, and doh_resolve
// then answers none.
const DohProvider* find_doh_provider(std::uint8_t id) {
    for (const auto& p : DOH_PROVIDERS)
        if (p.id == id) return &p;
    return nullptr;
}

void DohCache::clear() {
    std::lock_guard lock(m_mutex);
    m_entries.clear();
}

std::size_t DohCache::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

// Only ASCII A-Z is changed, so "Example.COM" becomes "example.com" while other bytes pass
// through. Applying it twice gives the same key, so lookup and insert may safely re-key an already
// lower-cased host.
std::string doh_cache_key(std::string_view host) {
    std::string key(host);
    for (char& c : key)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return key;
}

std::optional<std::vector<Ipv4Address>> DohCache::lookup(std::string_view host, TimePoint now) const {
    const std::string key = doh_cache_key(host);
    std::lock_guard lock(m_mutex);
    const auto it = m_entries.find(key);
    // An entry whose expiry equals `now` counts as gone here. This matches insert's purge test
    // `expires <= now`. Because lookup is const, it leaves stale entries in place.
    if (it == m_entries.end() || !(it->second.expires > now)) return std::nullopt;
    return it->second.addresses;
}

void DohCache::insert(std::string_view host, std::vector<Ipv4Address> addresses, std::chrono::seconds ttl,
                      TimePoint now) {
    std::string key = doh_cache_key(host);
    std::lock_guard lock(m_mutex);
    // Purging only happens when the cache is full, even if the host already has an entry. With 256
    // entries of which 10 have expired, 246 remain and the insert goes ahead. If none have
    // expired, all 256 are dropped first.
    if (m_entries.size() >= k_capacity) {
        std::erase_if(m_entries, [now](const auto& entry) { return entry.second.expires <= now; });
        if (m_entries.size() >= k_capacity) m_entries.clear();
    }
    m_entries.insert_or_assign(std::move(key), DohCacheEntry{std::move(addresses), now + ttl});
}

void set_doh_provider(std::uint8_t id) {
    CURRENT_DOH_PROVIDER.store(id);
    DOH_CACHE.clear();
}

namespace {

constexpr std::uint16_t k_http_ok_first = 200;
constexpr std::uint16_t k_http_ok_last = 299;

}  // namespace

// The default clock is steady_clock, so changes to the wall clock neither stretch nor shorten
// cache lifetimes.
std::optional<std::vector<Ipv4Address>> doh_resolve(std::string_view host, const DohTransport& transport) {
    return doh_resolve(host, transport, [] { return std::chrono::steady_clock::now(); });
}

std::optional<std::vector<Ipv4Address>> doh_resolve(std::string_view host, const DohTransport& transport,
                                                    const DohClock& now) {
    // One read: a provider change during the lookup does not affect it.
    const std::uint8_t id = CURRENT_DOH_PROVIDER.load();
    // Id 0 means DNS-over-HTTPS is off.
    if (host.empty() || id == 0) return std::nullopt;
    // Literals need no lookup. The text is taken as it is, so "[::1]" is not
    // one here: it goes out as a one-label name and gets no A record.
    if (parse_ip_literal(host)) return std::nullopt;

    // The same lower-cased key serves as the cache key and as the queried name.
    const std::string key = doh_cache_key(host);
    // The clock is read once here and again at insert, after the transport returns. The TTL
    // therefore counts from when the reply arrived.
    if (auto cached = DOH_CACHE.lookup(key, now())) return cached;

    const DohProvider* provider = find_doh_provider(id);
    // Ids 5..255, which set_doh_provider stores as given, end here with none.
    if (provider == nullptr) return std::nullopt;
    // A name with an empty label (for example "a..b") or a label over 63 bytes is refused before
    // anything is sent.
    const DohQuery query = encode_doh_query(key);
    if (query.code != DohCode::ok) return std::nullopt;

    const auto reply = transport(*provider, query.bytes);
    // Any status from 200 to 299 is accepted. A 204 with an empty body then fails decoding as
    // too_small and gives none.
    if (!reply || reply->status < k_http_ok_first || reply->status > k_http_ok_last) return std::nullopt;
    DohAnswer answer = decode_doh_answer(reply->body);
    if (answer.code != DohCode::ok) return std::nullopt;

    // The cache gets a copy and the caller gets the moved original. doh_cache_ttl keeps the
    // lifetime between 60 and 3600 seconds, so a TTL of 30 is cached for 60 s.
    DOH_CACHE.insert(key, answer.addresses, doh_cache_ttl(answer.min_ttl), now());
    return std::move(answer.addresses);
}

}  // namespace velora
