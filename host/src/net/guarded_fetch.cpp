#include "net/guarded_fetch.hpp"

#include "net/doh_client.hpp"
#include "net/guarded_request.hpp"

#include <algorithm>
#include <curl/curl.h>
#include <map>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>

namespace velora {
namespace {

// Purging the whole cache at this size bounds it without per-entry bookkeeping.
constexpr std::size_t k_client_cache_limit = 32;

std::vector<IpAddress> system_lookup(std::string_view host, std::uint16_t port) {
    std::vector<IpAddress> out;
    std::string name(host);
    if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    if (getaddrinfo(name.c_str(), std::to_string(port).c_str(), &hints, &res) != 0) return out;
    for (addrinfo* p = res; p != nullptr; p = p->ai_next)
        if (auto a = from_sockaddr(p->ai_addr)) out.push_back(*a);
    freeaddrinfo(res);
    return out;
}

// One pool of idle transfer handles per key: a handle keeps its connections
// open, so requests to the same host reuse them.
class ClientCache {
public:
    // A handle for `key`, or nullptr when none can be made.
    CURL* take(const std::string& key) {
        {
            std::lock_guard lock(m_mutex);
            auto it = m_pools.find(key);
            if (it != m_pools.end()) {
                if (!it->second.empty()) {
                    CURL* h = it->second.back();
                    it->second.pop_back();
                    return h;
                }
            } else {
                if (m_pools.size() >= k_client_cache_limit) purge_locked();
                m_pools.emplace(key, std::vector<CURL*>{});
            }
        }
        return curl_easy_init();
    }

    void give_back(const std::string& key, CURL* h) {
        std::lock_guard lock(m_mutex);
        auto it = m_pools.find(key);
        if (it == m_pools.end()) {
            curl_easy_cleanup(h);  // purged while in use
            return;
        }
        it->second.push_back(h);
    }

    std::size_t size() {
        std::lock_guard lock(m_mutex);
        return m_pools.size();
    }

private:
    void purge_locked() {
        for (auto& [k, pool] : m_pools)
            for (CURL* h : pool) curl_easy_cleanup(h);
        m_pools.clear();
    }
    std::mutex m_mutex;
    std::map<std::string, std::vector<CURL*>> m_pools;
};

ClientCache& client_cache() {
    static auto* cache = new ClientCache();  // lives until _exit
    return *cache;
}

// A page's fetch: handles from the client cache, so requests to the same
// host reuse their connections, the request's total time limit, and the body
// held whole, up to its cap.
class PageTransport final : public HopTransport {
public:
    explicit PageTransport(std::uint64_t limit_ms) : m_limit_ms(limit_ms) {}

    CURL* open(const std::string& endpoint) override {
        m_key = endpoint + "|" + std::to_string(m_limit_ms);
        return client_cache().take(m_key);
    }
    void close(CURL* curl) override { client_cache().give_back(m_key, curl); }
    void configure(CURL* curl) override { curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(m_limit_ms)); }
    CURLcode perform(CURL* curl, HopState&) override { return curl_easy_perform(curl); }
    bool head(const StreamHead&) override { return true; }
    bool body(std::string_view piece) override {
        // Only bytes received count: an announced length alone never fails a
        // response (a HEAD answer or a redirect announces one it never sends).
        if (m_body.size() + piece.size() > k_max_body_bytes) return false;
        m_body.append(piece);
        return true;
    }
    std::string take_body() { return std::move(m_body); }

private:
    std::uint64_t m_limit_ms;
    std::string m_key;
    std::string m_body;
};

}  // namespace

std::uint64_t fetch_time_limit(const std::optional<std::uint64_t>& requested) {
    if (!requested) return k_fetch_default_limit_ms;
    return std::clamp(*requested, k_fetch_min_limit_ms, k_fetch_max_limit_ms);
}

std::size_t client_cache_size() { return client_cache().size(); }

FetchResolvers default_fetch_resolvers() {
    return FetchResolvers{[](std::string_view host) { return doh_lookup(host); }, system_lookup};
}

FetchOutcome guarded_fetch(std::string_view url, const FetchOptions& options, const FetchResolvers& resolvers) {
    PageTransport transport(fetch_time_limit(options.timeout_ms));
    auto outcome = guarded_request(url, options, CallerHeaders::first_host, transport, resolvers);
    if (auto* error = std::get_if<std::string>(&outcome)) return std::move(*error);
    auto& final_hop = std::get<FinalHop>(outcome);
    // The transport stops a page's transfer for one reason alone.
    if (final_hop.stopped) return std::string("răspuns prea mare (peste 100 MB) — probabil nu e un playlist");
    return FetchResult{std::move(final_hop.url), final_hop.status, transport.take_body()};
}

}  // namespace velora
