#include "net/guarded_fetch.hpp"

#include "net/doh_client.hpp"
#include "net/proxy_env.hpp"
#include "net/request_headers.hpp"
#include "net/web_url.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <curl/curl.h>
#include <map>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <sys/socket.h>
#include <unistd.h>

namespace velora {
namespace {

// Purging the whole cache at this size bounds it without per-entry bookkeeping.
constexpr std::size_t k_client_cache_limit = 32;

std::string ip_text(const IpAddress& a) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (const auto* v4 = std::get_if<Ipv4Address>(&a)) inet_ntop(AF_INET, v4->data(), buf, sizeof buf);
    else inet_ntop(AF_INET6, std::get<Ipv6Address>(a).data(), buf, sizeof buf);
    return buf;
}

std::optional<IpAddress> from_sockaddr(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) {
        Ipv4Address a{};
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(sa)->sin_addr, 4);
        return a;
    }
    if (sa->sa_family == AF_INET6) {
        Ipv6Address a{};
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr, 16);
        return a;
    }
    return std::nullopt;
}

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

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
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

struct Transfer {
    std::string host;
    bool check_socket = false;  // not the allowed host and no proxy in between
    bool socket_refused = false;
    long status = 0;
    std::optional<std::string> location;
    bool follow = false;  // a redirect to follow: its body is not read
    bool too_large = false;
    std::string body;
};

bool is_followable(const Transfer& t) {
    return t.status >= 300 && t.status <= 399 && t.location && is_plain_header_value(*t.location);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        // The end of a redirect's head: its body is never read, whatever
        // length it announces or however slowly it comes.
        if (is_followable(*t)) {
            t->follow = true;
            return 0;
        }
        return size * count;
    }
    if (line.starts_with("HTTP/")) {
        // A new response (after a 1xx answer): forget the last one's headers.
        t->location.reset();
        const std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) t->status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
    } else if (line.size() > 9 && lower(line.substr(0, 9)) == "location:" && !t->location) {
        std::string_view v = line.substr(9);
        while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
        while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
        t->location = std::string(v);
    }
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t n = size * count;
    if (is_followable(*t)) {
        t->follow = true;
        return 0;  // the redirect's own body is never read
    }
    // Only bytes received count: an announced length alone never fails a
    // response (a HEAD answer or a redirect announces one it never sends).
    if (t->body.size() + n > k_max_body_bytes) {
        t->too_large = true;
        return 0;
    }
    t->body.append(data, n);
    return n;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<Transfer*>(user);
    if (t->check_socket) {
        // The last word: whatever resolved the name, a socket to an internal
        // address is never opened (a rebinding or slow DNS answer, or a name
        // no resolver could answer before the transfer).
        const auto ip = from_sockaddr(&address->addr);
        if (!ip || is_internal_ip(*ip)) {
            t->socket_refused = true;
            return CURL_SOCKET_BAD;
        }
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

struct HopRequest {
    std::string method;
    const FetchOptions* with = nullptr;  // headers and body to send, or none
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
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curl_ready;

    const std::uint64_t limit = fetch_time_limit(options.timeout_ms);
    const std::string method = upper(options.method.value_or("GET"));
    const std::optional<std::string> allowed = allowed_host();
    // The caller's headers are the same on every hop that sends them: a
    // request they cannot go out with is refused before it costs a lookup
    // or a client.
    if (options.headers) {
        if (auto refused = header_refusal(*options.headers)) return *refused;
    }
    const std::string current(url);
    std::string first_host;
    bool previous_307_308 = false;

    std::optional<WebUrl> redirected;
    for (int hop = 0; hop < k_max_hops; ++hop) {
        WebUrl u = redirected ? std::move(*redirected) : WebUrl::parse(current);
        redirected.reset();
        if (!u.ok()) return "URL invalid: " + u.error();
        if (u.scheme() != "http" && u.scheme() != "https") return "schemă respinsă: " + u.scheme();
        if (u.host().empty()) return std::string("URL fără host");
        const std::string& host = u.host();
        if (hop == 0) first_host = host;
        const bool same_as_first = host == first_host;
        const bool exempt = allowed && *allowed == host;
        if (!exempt && is_internal_host(host)) return "host intern respins de garda anti-SSRF: " + host;
        const std::uint16_t port = u.port_or_default();
        // The hop's own refusals above come first; a method no request can
        // carry is refused before it costs a lookup or a client.
        if (!is_http_token(method)) return "metodă invalidă: " + method;

        std::optional<IpAddress> pinned;
        const bool literal = parse_ip_literal(host.front() == '[' ? host.substr(1, host.size() - 2) : host).has_value();
        if (auto doh = literal ? std::nullopt : resolvers.doh(host); doh && !doh->empty()) {
            if (!exempt && is_internal_ip(doh->front()))
                return host + " rezolvă într-o adresă privată (" + ip_text(doh->front()) + ")";
            pinned = doh->front();
        } else {
            const auto addresses = resolvers.system(host, port);
            if (!exempt) {
                for (const auto& a : addresses)
                    if (is_internal_ip(a)) return host + " rezolvă într-o adresă privată";
            }
            if (!addresses.empty() && !literal) pinned = addresses.front();
        }

        const std::string proxy = proxy_for(u.scheme(), host);
        const std::string key =
            host + "|" + (pinned ? ip_text(*pinned) : std::string()) + "|" + std::to_string(port) + "|" + std::to_string(limit);
        CURL* curl = client_cache().take(key);
        if (curl == nullptr) return std::string("clientul HTTP nu a putut fi creat");
        struct Return {
            const std::string& key;
            CURL* curl;
            ~Return() { client_cache().give_back(key, curl); }
        } give_back{key, curl};

        const bool send_own = hop == 0 || (previous_307_308 && same_as_first);
        curl_easy_reset(curl);
        Transfer t;
        t.host = host;
        t.check_socket = !exempt && proxy.empty();
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_CURLU, u.handle());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(k_fetch_connect_timeout.count()));
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limit));
        curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
        curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
        curl_easy_setopt(curl, CURLOPT_HEADERDATA, &t);
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETFUNCTION, on_open_socket);
        curl_easy_setopt(curl, CURLOPT_OPENSOCKETDATA, &t);
        // A proxy's answer to CONNECT is no response of the target's: its
        // head must not be read as a redirect to follow.
        curl_easy_setopt(curl, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
        curl_slist* resolve = nullptr;
        if (pinned) {
            std::string bare = host.front() == '[' ? host.substr(1, host.size() - 2) : host;
            const std::string addr = std::holds_alternative<Ipv6Address>(*pinned) ? "[" + ip_text(*pinned) + "]" : ip_text(*pinned);
            resolve = curl_slist_append(resolve, (bare + ":" + std::to_string(port) + ":" + addr).c_str());
            curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
        }
        curl_slist* headers = nullptr;
        const std::string request_method = send_own ? method : "GET";
        const bool send_body = send_own && options.body.has_value();
        if (send_body) {
            curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(options.body->size()));
            curl_easy_setopt(curl, CURLOPT_COPYPOSTFIELDS, options.body->c_str());
        }
        for (const auto& line : header_lines(send_own ? options.headers.value_or(HeaderPairs{}) : HeaderPairs{}, send_body))
            headers = curl_slist_append(headers, line.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
        if (request_method == "HEAD") curl_easy_setopt(curl, CURLOPT_NOBODY, 1L);
        else if (request_method == "GET" && !send_body) curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
        else curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, request_method.c_str());

        const CURLcode rc = curl_easy_perform(curl);
        curl_slist_free_all(headers);
        curl_slist_free_all(resolve);

        if (t.socket_refused) return host + " rezolvă într-o adresă privată";
        if (t.too_large) return std::string("răspuns prea mare (peste 100 MB) — probabil nu e un playlist");
        const bool followable = is_followable(t);
        if (rc != CURLE_OK && !(rc == CURLE_WRITE_ERROR && t.follow))
            return errbuf[0] != '\0' ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
        if (followable) {
            WebUrl next = u.resolve(*t.location);
            if (!next.ok()) return "Location invalid: " + next.error();
            if (hop == k_max_hops - 1) return std::string("prea multe redirecturi");
            previous_307_308 = t.status == 307 || t.status == 308;
            redirected = std::move(next);
            continue;
        }
        return FetchResult{u.serialize(), static_cast<std::uint16_t>(t.status), std::move(t.body)};
    }
    return std::string("prea multe redirecturi");
}

}  // namespace velora
