/*
 * Performs the updater's HTTPS GET requests with libcurl and checks whether a URL is an https
 * address. http_get sets up one easy handle, limits the request and every redirect to https, and
 * passes a Transfer record to two callbacks. on_header tracks the last answer's Content-Length.
 * on_body collects a 2xx body up to max_body and reports each chunk to on_chunk. After
 * curl_easy_perform, the flags those callbacks set decide whether the result is the status alone,
 * a size error, curl's error text or the full response.
 */
#include "updater/transport.hpp"

#include "updater/download_progress.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace velora::updater {
namespace {

// call_once runs the global initialisation once, even when several threads make their first
// request together.
void init_curl() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct EasyDeleter {
    void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct UrlDeleter {
    void operator()(CURLU* h) const { curl_url_cleanup(h); }
};
struct ListDeleter {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

// The record lives on http_get's stack, and both callbacks get its address for the length of
// curl_easy_perform.
struct Transfer {
    const GetRequest* request = nullptr;
    CURL* handle = nullptr;
    std::optional<std::uint64_t> content_length;
    std::string body;
    bool too_large = false;
    bool refused_status = false;
};

// The prefix must already be lower case. Only ASCII capitals in the text are folded, so
// "Content-Length: 12" matches "content-length:".
bool starts_with_nocase(std::string_view text, std::string_view prefix) {
    if (text.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != prefix[i]) return false;
    }
    return true;
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string_view line(data, size * count);
    // Each answer of a redirect chain starts with its status line; only the
    // last answer's length counts.
    if (line.starts_with("HTTP/")) t->content_length.reset();
    constexpr std::string_view k_name = "content-length:";
    if (starts_with_nocase(line, k_name)) {
        line.remove_prefix(k_name.size());
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
        t->content_length = parse_content_length(line);
    }
    // Returning the full count lets curl go on; any other count would abort the transfer.
    return size * count;
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const std::size_t n = size * count;
    long status = 0;
    // This reads the status of the answer now being received, which lets redirect and error bodies
    // be told apart from the final body.
    curl_easy_getinfo(t->handle, CURLINFO_RESPONSE_CODE, &status);
    // A redirect's own body is passed over; an error page ends the transfer
    // unread: only its status matters.
    if (status >= 300 && status <= 399) return n;
    if (status < 200 || status > 299) {
        t->refused_status = true;
        // Returning 0 makes curl stop with a write error; refused_status lets http_get report the
        // status instead of that error.
        return 0;
    }
    // For example, with max_body 1024, 1000 bytes already held and a 100-byte chunk, 1100 exceeds
    // the limit and the transfer stops.
    if (t->body.size() + n > t->request->max_body) {
        t->too_large = true;
        return 0;  // ends the transfer with a write error
    }
    t->body.append(data, n);
    // The callback runs after the chunk is stored and gets the Content-Length of the answer being
    // read.
    if (t->request->on_chunk) t->request->on_chunk(n, t->content_length);
    return n;
}

}  // namespace

bool is_https_url(std::string_view url) {
    init_curl();
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return false;
    const std::string text(url);
    // A relative or unparsable address fails here, before any part is read.
    if (curl_url_set(u.get(), CURLUPART_URL, text.c_str(), 0) != CURLUE_OK) return false;
    char* scheme = nullptr;
    char* host = nullptr;
    const bool ok = curl_url_get(u.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
                    curl_url_get(u.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK &&
                    std::string_view(scheme) == "https" && host[0] != '\0';
    curl_free(scheme);
    curl_free(host);
    return ok;
}

std::variant<HttpResponse, std::string> http_get(const GetRequest& request) {
    init_curl();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy) return std::string("the HTTP client could not be created");
    CURL* h = easy.get();
    Transfer t;
    t.request = &request;
    t.handle = h;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    // The header list exists only when an Accept value is given; otherwise curl's default is sent.
    if (!request.accept.empty()) headers.reset(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));

    // curl writes a detailed message here on failure, and http_get prefers that message over the
    // generic text for the code.
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "https");
    // Both the first request and every redirect target are limited to https.
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    // This keeps curl from using signals for its timeouts, which matters when requests run on
    // threads other than the main one.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // A value of 2 requires the certificate to match the host name.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!request.ca_file.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, request.ca_file.c_str());
    if (!request.user_agent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.user_agent.c_str());
    if (headers) curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, static_cast<long>(k_connect_timeout.count()));
    // A zero total_timeout means the transfer has no overall limit.
    curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.total_timeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, k_stall_bytes_per_second);
    // Together these fail a transfer that moves fewer than 1024 bytes a second for 60 seconds.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(k_stall_time.count()));
    // Stops an announced oversize body before it starts; the write callback
    // stops one whose length was not announced.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body));
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);

    // This blocks until the transfer ends, so the callbacks run on this thread.
    const CURLcode rc = curl_easy_perform(h);
    HttpResponse response;
    // The status is 0 when no answer arrived.
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &response.status);
    const bool status_ok = response.status >= 200 && response.status <= 299;
    // A refused status wins over the write error it caused and over an
    // error page too large to read.
    if (t.refused_status || ((rc == CURLE_OK || rc == CURLE_FILESIZE_EXCEEDED) && response.status != 0 && !status_ok))
        return response;
    // This covers both ways a body can be too large: stopped by on_body, or announced too large by
    // curl.
    if (t.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return "the answer is larger than " + std::to_string(request.max_body) + " bytes";
    if (rc != CURLE_OK) return std::string(error[0] != '\0' ? error : curl_easy_strerror(rc));
    response.body = std::move(t.body);
    return response;
}

}  // namespace velora::updater
