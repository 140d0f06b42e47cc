#include "net/guarded_request.hpp"

#include "net/proxy_env.hpp"
#include "net/request_headers.hpp"

#include <arpa/inet.h>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <netinet/in.h>

namespace velora {
namespace {

std::string upper(std::string s) {
    for (auto& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool is_followable(const HopState& t) {
    return t.status >= 300 && t.status <= 399 && t.location && is_plain_header_value(*t.location);
}

// Hands the transfer's head or body on; false when that stops the transfer.
// An exception must not cross libcurl's C frames: it is kept and thrown
// again once the transfer has ended.
template <typename Hand>
bool handed_on(HopState& t, Hand hand) {
    try {
        if (hand()) return true;
    } catch (...) {
        t.failed = std::current_exception();
    }
    t.stopped = true;
    return false;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HopState*>(user);
    const std::string_view line(data, size * count);
    if (line == "\r\n" || line == "\n") {
        // The end of a redirect's head: its body is never read, whatever
        // length it announces or however slowly it comes.
        if (is_followable(*t)) {
            t->follow = true;
            return 0;
        }
        // An interim (1xx) head is no answer.
        if (t->status >= 200 && !t->head_given) {
            t->head_given = true;
            if (!handed_on(*t, [t] {
                    return t->transport->head(StreamHead{t->url->serialize(), static_cast<std::uint16_t>(t->status), t->headers});
                }))
                return 0;
        }
        return size * count;
    }
    // Trailers, after the final head's body, are no part of that head.
    if (t->head_given) return size * count;
    if (line.starts_with("HTTP/")) {
        // A new response (after a 1xx answer): forget the last one's headers.
        t->location.reset();
        t->headers.clear();
        const std::size_t sp = line.find(' ');
        if (sp != std::string_view::npos) t->status = std::strtol(std::string(line.substr(sp + 1, 3)).c_str(), nullptr, 10);
        return size * count;
    }
    if (line.size() > 9 && same_name(line.substr(0, 9), "location:") && !t->location)
        t->location = std::string(trim_value(line.substr(9)));
    // A folded line continues a header no reader of ours looks into.
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && colon > 0 && line.front() != ' ' && line.front() != '\t')
        t->headers.emplace_back(std::string(line.substr(0, colon)), std::string(trim_value(line.substr(colon + 1))));
    return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<HopState*>(user);
    const size_t n = size * count;
    if (is_followable(*t)) {
        t->follow = true;
        return 0;  // the redirect's own body is never read
    }
    return handed_on(*t, [t, data, n] { return t->transport->body(std::string_view(data, n)); }) ? n : 0;
}

curl_socket_t on_open_socket(void* user, curlsocktype, curl_sockaddr* address) {
    auto* t = static_cast<HopState*>(user);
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

}  // namespace

std::string ip_text(const IpAddress& address) {
    char buf[INET6_ADDRSTRLEN] = {};
    if (const auto* v4 = std::get_if<Ipv4Address>(&address)) inet_ntop(AF_INET, v4->data(), buf, sizeof buf);
    else inet_ntop(AF_INET6, std::get<Ipv6Address>(address).data(), buf, sizeof buf);
    return buf;
}

std::optional<IpAddress> from_sockaddr(const sockaddr* address) {
    if (address->sa_family == AF_INET) {
        Ipv4Address a{};
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, 4);
        return a;
    }
    if (address->sa_family == AF_INET6) {
        Ipv6Address a{};
        std::memcpy(a.data(), &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, 16);
        return a;
    }
    return std::nullopt;
}

std::variant<FinalHop, std::string> guarded_request(std::string_view url, const FetchOptions& options, CallerHeaders sent,
                                                    HopTransport& transport, const FetchResolvers& resolvers) {
    static const bool curl_ready = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)curl_ready;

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
        CURL* curl = transport.open(host + "|" + (pinned ? ip_text(*pinned) : std::string()) + "|" + std::to_string(port));
        if (curl == nullptr) return std::string("clientul HTTP nu a putut fi creat");
        struct Close {
            HopTransport& transport;
            CURL* curl;
            ~Close() { transport.close(curl); }
        } close{transport, curl};

        const bool send_own =
            sent == CallerHeaders::every_hop || hop == 0 || (previous_307_308 && same_as_first);
        curl_easy_reset(curl);
        HopState t;
        t.url = &u;
        t.transport = &transport;
        t.check_socket = !exempt && proxy.empty();
        char errbuf[CURL_ERROR_SIZE] = {};
        curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errbuf);
        curl_easy_setopt(curl, CURLOPT_CURLU, u.handle());
        curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
        curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(k_fetch_connect_timeout.count()));
        transport.configure(curl);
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

        const CURLcode rc = transport.perform(curl, t);
        curl_slist_free_all(headers);
        curl_slist_free_all(resolve);

        if (t.failed) std::rethrow_exception(t.failed);
        if (t.socket_refused) return host + " rezolvă într-o adresă privată";
        if (t.stopped) return FinalHop{u.serialize(), static_cast<std::uint16_t>(t.status), true};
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
        return FinalHop{u.serialize(), static_cast<std::uint16_t>(t.status), false};
    }
    return std::string("prea multe redirecturi");
}

}  // namespace velora
