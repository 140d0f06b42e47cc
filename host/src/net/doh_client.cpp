/*
 * Sends one DNS query as an HTTPS POST through libcurl and hands back the status and body, and
 * doh_lookup runs doh_resolve with that transport. The provider's host is pinned to its first two
 * bootstrap addresses, so reaching the provider needs no system lookup. The on_body callback
 * appends each piece of the reply to a Reply. It flags the reply and stops the transfer once the
 * body would pass k_max_doh_reply_bytes.
 */
#include "net/doh_client.hpp"

#include "net/proxy_env.hpp"
#include "net/web_url.hpp"

#include <curl/curl.h>

namespace velora {
namespace {

struct Reply {
    std::vector<std::uint8_t> body;
    bool too_large = false;
};

size_t on_body(char* data, size_t size, size_t count, void* user) {
    auto* r = static_cast<Reply*>(user);
    const size_t n = size * count;
    // Returning anything but n makes libcurl abort with a write error, so curl_easy_perform fails
    // and the reply is dropped.
    if (r->body.size() + n > k_max_doh_reply_bytes) {
        r->too_large = true;
        return 0;
    }
    r->body.insert(r->body.end(), data, data + n);
    return n;
}

}  // namespace

std::optional<DohHttpReply> doh_http_transport(const DohProvider& provider, std::span<const std::uint8_t> query) {
    const WebUrl url = WebUrl::parse(provider.url);
    // Only an https URL with a host is tried. Anything else gives none before a handle is made.
    if (!url.ok() || url.scheme() != "https" || url.host().empty()) return std::nullopt;
    CURL* curl = curl_easy_init();
    if (curl == nullptr) return std::nullopt;
    Reply reply;
    // A CURLOPT_RESOLVE entry reads host:port:addresses, so a default-port provider gives
    // "host:443:A,B".
    const std::string pin = url.host() + ":" + std::to_string(url.port_or_default()) + ":" +
                            std::string(provider.bootstrap[0]) + "," + std::string(provider.bootstrap[1]);
    curl_slist* resolve = curl_slist_append(nullptr, pin.c_str());
    const std::string media = std::string(k_doh_media_type);
    curl_slist* headers = curl_slist_append(nullptr, ("Content-Type: " + media).c_str());
    headers = curl_slist_append(headers, ("Accept: " + media).c_str());
    // An empty "Expect:" stops libcurl sending "Expect: 100-continue" on a POST, so it does not
    // wait for the server's go-ahead.
    headers = curl_slist_append(headers, "Expect:");
    curl_easy_setopt(curl, CURLOPT_CURLU, url.handle());
    curl_easy_setopt(curl, CURLOPT_RESOLVE, resolve);
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(query.size()));
    // libcurl does not copy POSTFIELDS, so `query` must stay alive through curl_easy_perform; it
    // does, because the call is synchronous.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, query.data());
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    // A redirect is not followed: its status comes back as the reply.
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    // Through the proxy the guarded fetch would take: where the network is
    // reachable only through one, a direct attempt would stall every lookup
    // until its time-out. Without one the provider is reached at its own
    // addresses.
    const std::string proxy = proxy_for("https", url.host());
    // An empty string makes libcurl use no proxy at all, including none from the environment.
    curl_easy_setopt(curl, CURLOPT_PROXY, proxy.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(k_doh_connect_timeout).count()));
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(std::chrono::milliseconds(k_doh_total_timeout).count()));
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
#if defined(VELORA_TEST_HOOKS)
    // Test builds point the providers at a fixture with its own authority.
    if (const char* ca = std::getenv("VELORA_DOH_CA_FILE"); ca != nullptr && *ca != '\0')
        curl_easy_setopt(curl, CURLOPT_CAINFO, ca);
#endif
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    // Stays 0 when no response head was received.
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_slist_free_all(headers);
    curl_slist_free_all(resolve);
    curl_easy_cleanup(curl);
    // A non-2xx status is still a reply; only a failed transfer or an oversized body gives none.
    if (rc != CURLE_OK || reply.too_large) return std::nullopt;
    return DohHttpReply{static_cast<std::uint16_t>(status), std::move(reply.body)};
}

std::optional<std::vector<Ipv4Address>> doh_lookup(std::string_view host) {
    return doh_resolve(host, doh_http_transport);
}

}  // namespace velora
