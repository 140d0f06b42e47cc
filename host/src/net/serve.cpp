/*
 * Turns velorafetch scheme requests into guarded fetches. fetch_scheme_handler posts each request
 * as a task that calls an answer function, serve in the program. serve answers preflights at once,
 * reads the target and timeout from the URI query, forwards only three page headers, and maps the
 * fetch outcome into a response. Every answer carries CORS headers for the origin chosen by
 * answer_origin, and every failure becomes status 599 with a text body.
 */
#include "net/serve.hpp"

#include "base/diagnostic_log.hpp"
#include "base/utf8.hpp"
#include "net/request_headers.hpp"
#include "net/web_url.hpp"

#include <charconv>

namespace velora {
namespace {

constexpr std::string_view k_allow_methods = "GET, POST, OPTIONS";
// This is the same list as k_forwarded, so a preflight permits exactly the headers that serve
// passes upstream.
constexpr std::string_view k_allow_headers = "content-type, x-app-key, x-app-proto";
constexpr std::string_view k_text_type = "text/plain; charset=utf-8";
// Followed by the reason, when answering a request failed in an unforeseen way.
constexpr std::string_view k_request_failed = "cererea a eșuat: ";
// The page's headers that reach the upstream server; nothing else does
// (no cookies, no authorisation, no origin).
constexpr std::array<std::string_view, 3> k_forwarded = {"content-type", "x-app-key", "x-app-proto"};

platform::HeaderList cors(std::string_view origin) {
    return {{"Access-Control-Allow-Origin", std::string(origin)},
            {"Access-Control-Allow-Methods", std::string(k_allow_methods)},
            {"Access-Control-Allow-Headers", std::string(k_allow_headers)}};
}

// A return of -1 marks a non-hex digit, which makes form_decode keep a malformed escape as literal
// text.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// An optional leading plus is accepted. Empty text, a minus sign, trailing characters such as
// "250ms", and values beyond 64 bits all give nullopt, while "+250" gives 250.
std::optional<std::uint64_t> unsigned_decimal(std::string_view v) {
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    std::uint64_t out = 0;
    const auto r = std::from_chars(v.data(), v.data() + v.size(), out);
    if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
    return out;
}

// The 599 answer for a request whose task failed. Short of memory even for
// that, a bare 599 still finishes the request.
platform::SchemeResponse failure_response(const platform::SchemeRequest& request, std::string_view reason) noexcept {
    try {
        return text_response(answer_origin(request), std::string(k_request_failed) + std::string(reason));
    } catch (...) {
        platform::SchemeResponse bare;
        bare.status = 599;
        return bare;
    }
}

}  // namespace

// The plus sign is handled before escapes, so "a%2Bb+c" decodes to "a+b c". A "%" without two hex
// digits after it, as in "%zz" or a trailing "%4", is kept as it stands.
std::string form_decode(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '+') {
            bytes.push_back(' ');
        } else if (c == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            bytes.push_back(static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2])));
            i += 2;
        } else {
            bytes.push_back(c);
        }
    }
    return lossy_utf8(bytes);
}

// Pieces come from splitting on "&". Empty pieces and keys other than u and t are ignored, and a
// piece without "=" has an empty value. For "u=x&t=5&t=abc", target is "x" and the timeout is
// nullopt.
ProxyQuery read_proxy_query(std::string_view query) {
    ProxyQuery q;
    while (!query.empty()) {
        const std::size_t amp = query.find('&');
        const std::string_view piece = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
        if (piece.empty()) continue;
        const std::size_t eq = piece.find('=');
        const std::string key = form_decode(piece.substr(0, eq));
        const std::string value = eq == std::string_view::npos ? std::string() : form_decode(piece.substr(eq + 1));
        if (key == "u") q.target = value;
        else if (key == "t") q.timeout_ms = unsigned_decimal(value);
    }
    return q;
}

std::string_view uri_query(std::string_view uri) {
    const std::size_t q = uri.find('?');
    if (q == std::string_view::npos) return {};
    const std::size_t hash = uri.find('#', q);
    return uri.substr(q + 1, hash == std::string_view::npos ? std::string_view::npos : hash - q - 1);
}

// The status is always 599, whether the message reports a bad argument or an upstream failure.
platform::SchemeResponse text_response(std::string_view origin, std::string_view message) {
    platform::SchemeResponse r;
    r.status = 599;
    r.headers = cors(origin);
    r.headers.emplace_back("content-type", std::string(k_text_type));
    r.body = std::string(message);
    return r;
}

// Only an exact match with a listed origin is echoed back; an absent, unlisted or differently
// cased origin gets ALLOWED_ORIGINS[1].
std::string_view answer_origin(const platform::SchemeRequest& request) {
    const std::string* origin = first_header(request.headers, "origin");
    for (auto o : ALLOWED_ORIGINS)
        if (origin != nullptr && *origin == o) return o;
    return ALLOWED_ORIGINS[1];
}

platform::SchemeResponse serve(const platform::SchemeRequest& request, const FetchFunction& fetch) {
    const std::string* origin_header = first_header(request.headers, "origin");
    // The raw origin is written to the log only when it is printable ASCII, so a line break in the
    // header cannot add a forged log line.
    const bool has_origin = origin_header != nullptr && is_plain_header_value(*origin_header);
    const std::string_view answer_origin = velora::answer_origin(request);

    write_log_line("[punte] " + request.method + " corp=" + std::to_string(request.body.size()) +
                   "B origine cerută=" + (has_origin ? *origin_header : std::string("(niciuna)")) +
                   " răspuns=" + std::string(answer_origin));

    // A preflight is answered with 204 and the CORS headers, without a body and without fetching.
    if (request.method == "OPTIONS") {
        platform::SchemeResponse r;
        r.status = 204;
        r.headers = cors(answer_origin);
        return r;
    }

    if (request.uri.empty() || request.uri.find("://") == std::string::npos)
        return text_response(answer_origin, "URI invalid: " + std::string("relative URL without a base"));
    const ProxyQuery pq = read_proxy_query(uri_query(request.uri));
    // An empty "u=" still counts as present and is handed to the fetch, which then judges the URL.
    if (!pq.target) return text_response(answer_origin, "lipseste parametrul u");

    FetchOptions options;
    options.method = request.method;
    // A body that is not valid UTF-8 has its invalid sequences replaced before it is sent
    // upstream.
    if (!request.body.empty()) options.body = lossy_utf8(request.body);
    options.headers.emplace();
    // Only the first header of each forwarded name goes upstream, and only when it is printable
    // ASCII; anything else is dropped without an error.
    for (auto name : k_forwarded) {
        const std::string* v = first_header(request.headers, name);
        if (v != nullptr && is_plain_header_value(*v)) options.headers->emplace_back(std::string(name), *v);
    }
    options.timeout_ms = pq.timeout_ms;

    FetchOutcome outcome = fetch(*pq.target, options);
    if (auto* err = std::get_if<std::string>(&outcome)) return text_response(answer_origin, *err);
    auto& result = std::get<FetchResult>(outcome);
    // The webview carries only real HTTP statuses; anything else would be
    // turned into a network error with the body lost.
    if (result.status < 200 || result.status > 599)
        return text_response(answer_origin, "stare HTTP neacceptată de la server: " + std::to_string(result.status));
    // No upstream response header is copied, and the content type is always UTF-8 plain text,
    // whatever the server declared.
    platform::SchemeResponse r;
    r.status = result.status;
    r.headers = cors(answer_origin);
    r.headers.emplace_back("content-type", std::string(k_text_type));
    r.body = std::move(result.body);
    return r;
}

platform::SchemeHandler fetch_scheme_handler(PostTask post, SchemeAnswer answer) {
    return [post = std::move(post), answer = std::move(answer)](platform::SchemeRequest request,
                                                                 platform::SchemeResponder respond) {
        // The request and responder move into the task, and answer is copied. Because both
        // exceptions are caught, the task ends in one respond call whether answer returns or
        // throws.
        post([answer, request = std::move(request), respond = std::move(respond)] {
            // On a worker an escaping exception would end the whole program
            // (a bad_alloc from one huge answer among them): the request is
            // answered with the reason instead, and the worker goes on.
            platform::SchemeResponse response;
            try {
                response = answer(request);
            } catch (const std::exception& e) {
                response = failure_response(request, e.what());
            } catch (...) {
                response = failure_response(request, "eroare necunoscută");
            }
            respond(std::move(response));
        });
    };
}

// This overload uses guarded_fetch as the fetcher; the two-argument form lets another fetch
// function take its place.
platform::SchemeResponse serve(const platform::SchemeRequest& request) {
    return serve(request, [](std::string_view url, const FetchOptions& o) { return guarded_fetch(url, o); });
}

}  // namespace velora
