#include "net/web_url.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <vector>
#include <curl/curl.h>
#include <idn2.h>

namespace velora {
namespace {

bool is_special(std::string_view scheme) {
    return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss" || scheme == "ftp";
}

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string lowered(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(), lower);
    return out;
}

// The scheme a browser reads at the start of the text, if any.
std::optional<std::string> leading_scheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return std::nullopt;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return lowered(s.substr(0, i));
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

// A browser drops leading and trailing controls and spaces, and every tab
// and line break inside; libcurl refuses them, and would then disagree with
// the page about what the URL is.
std::string browser_cleaned(std::string_view text) {
    std::size_t b = 0;
    std::size_t e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= 0x20) ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= 0x20) --e;
    std::string out;
    for (char c : text.substr(b, e - b)) {
        if (c == '\t' || c == '\n' || c == '\r') continue;
        // A browser sends an inner space as %20 everywhere; libcurl's own
        // encoding would write "+" in the query.
        if (c == ' ') out += "%20";
        else out.push_back(c);
    }
    return out;
}

// In http(s) URLs a browser reads "\" as "/" before the query: without this
// "http://a.com\@127.0.0.1/" would be host a.com to the page and host
// 127.0.0.1 to libcurl.
std::string backslashes_as_slashes(std::string s) {
    const std::size_t stop = s.find_first_of("?#");
    for (std::size_t i = 0; i < std::min(stop, s.size()); ++i)
        if (s[i] == '\\') s[i] = '/';
    return s;
}

// A special scheme's authority starts after any number of slashes, none
// included: a browser reads "http:host", "http:/host" and "http:///host" as
// "http://host", while libcurl refuses or misreads all but the last.
std::string with_two_slashes(std::string_view scheme, std::string_view after_colon) {
    while (!after_colon.empty() && after_colon.front() == '/') after_colon.remove_prefix(1);
    return std::string(scheme) + "://" + std::string(after_colon);
}

// A browser ends the user part at the last "@" of the authority and reads
// the others as data; libcurl ends it at the first and then fails on the
// rest ("user:p@ss@host"). The inner ones are written as %40, which both
// read the same.
std::string inner_at_signs_encoded(std::string text) {
    std::size_t start = 0;
    if (text.starts_with("//")) {
        start = 2;
    } else if (const auto sep = text.find("://"); sep != std::string::npos && leading_scheme(text)) {
        start = sep + 3;
    } else {
        return text;
    }
    const std::size_t end = std::min(text.find_first_of("/?#", start), text.size());
    const std::size_t last = text.rfind('@', end == 0 ? 0 : end - 1);
    if (last == std::string::npos || last < start) return text;
    std::string out = text.substr(0, start);
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '@' && i < last) out += "%40";
        else out.push_back(text[i]);
    }
    return out;
}

// The code points no domain may hold once mapped to ASCII (the URL
// Standard's forbidden domain code points): with them a host could read one
// way here and another way after a round trip through its own serialisation
// ("%" followed by digits turns into a percent escape).
bool has_forbidden_domain_code_point(std::string_view host) {
    for (char c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F) return true;
        if (std::string_view("#%/:<>?@[\\]^|").find(c) != std::string_view::npos) return true;
    }
    return false;
}

// One part of a browser's IPv4 host: decimal, octal ("0" prefix) or hex.
std::optional<std::uint64_t> ipv4_part(std::string_view p) {
    int base = 10;
    if (p.size() >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
        base = 16;
        p.remove_prefix(2);
    } else if (p.size() >= 2 && p[0] == '0') {
        base = 8;
        p.remove_prefix(1);
    }
    if (p.empty()) return 0;
    std::uint64_t v = 0;
    for (char c : p) {
        int d = -1;
        if (c >= '0' && c <= '9') d = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
        if (d < 0 || d >= base) return std::nullopt;
        v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
        if (v > 0xFFFFFFFFULL) v = 0x100000000ULL;  // saturate: too large either way
    }
    return v;
}

enum class Ipv4Host { not_ipv4, invalid, ok };

// A browser's IPv4 host reading: the host is IPv4 when its last part is a
// number; then every part must be, and the numbers must fit.
Ipv4Host browser_ipv4(std::string_view host, std::string& dotted) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t dot = host.find('.', start);
        parts.push_back(host.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start));
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (parts.size() > 1 && parts.back().empty()) parts.pop_back();  // one trailing dot is dropped
    const std::string_view last = parts.back();
    const bool last_numeric = !last.empty() && (std::all_of(last.begin(), last.end(), [](char c) { return c >= '0' && c <= '9'; }) ||
                                                (last.size() >= 2 && last[0] == '0' && (last[1] == 'x' || last[1] == 'X') &&
                                                 ipv4_part(last).has_value()));
    if (!last_numeric) return Ipv4Host::not_ipv4;
    if (parts.size() > 4) return Ipv4Host::invalid;
    std::vector<std::uint64_t> numbers;
    for (auto p : parts) {
        if (p.empty()) return Ipv4Host::invalid;
        auto n = ipv4_part(p);
        if (!n) return Ipv4Host::invalid;
        numbers.push_back(*n);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        if (numbers[i] > 255) return Ipv4Host::invalid;
    const std::uint64_t limit = 1ULL << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit) return Ipv4Host::invalid;
    std::uint64_t addr = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) addr += numbers[i] << (8 * (3 - i));
    dotted = std::to_string((addr >> 24) & 0xFF) + "." + std::to_string((addr >> 16) & 0xFF) + "." +
             std::to_string((addr >> 8) & 0xFF) + "." + std::to_string(addr & 0xFF);
    return Ipv4Host::ok;
}

std::string curl_part(CURLU* h, CURLUPart part, unsigned flags = 0) {
    char* v = nullptr;
    if (curl_url_get(h, part, &v, flags) != CURLUE_OK || v == nullptr) return {};
    std::string out(v);
    curl_free(v);
    return out;
}

}  // namespace

std::optional<std::string> normalize_host(std::string_view host) {
    if (host.empty()) return std::string();
    if (host.front() == '[') return lowered(host);
    std::string ascii;
    if (std::any_of(host.begin(), host.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        // UTS 46 mapping, as browsers apply it: full-width letters, digits
        // and dots, other compatibility forms and IDN labels become ASCII.
        char* out = nullptr;
        const std::string input(host);
        if (idn2_lookup_u8(reinterpret_cast<const std::uint8_t*>(input.c_str()), reinterpret_cast<std::uint8_t**>(&out),
                           IDN2_NFC_INPUT | IDN2_NONTRANSITIONAL) != IDN2_OK)
            return std::nullopt;
        ascii = out;
        idn2_free(out);
    } else {
        ascii = std::string(host);
    }
    ascii = lowered(ascii);
    if (has_forbidden_domain_code_point(ascii)) return std::nullopt;
    std::string dotted;
    switch (browser_ipv4(ascii, dotted)) {
    case Ipv4Host::not_ipv4: return ascii;
    case Ipv4Host::invalid: return std::nullopt;
    case Ipv4Host::ok: return dotted;
    }
    return std::nullopt;
}

void WebUrl::Free::operator()(CURLU* h) const { curl_url_cleanup(h); }

WebUrl WebUrl::from_handle(CURLU* handle) {
    WebUrl u;
    u.m_handle.reset(handle);
    u.m_scheme = lowered(curl_part(handle, CURLUPART_SCHEME));
    const std::string raw_host = curl_part(handle, CURLUPART_HOST, CURLU_URLDECODE);
    const auto host = normalize_host(raw_host);
    if (!host) {
        u.m_handle.reset();
        u.m_error = "invalid host: " + raw_host;
        return u;
    }
    u.m_host = *host;
    if (!u.m_host.empty() && u.m_host != raw_host) curl_url_set(handle, CURLUPART_HOST, u.m_host.c_str(), 0);
    const std::string port = curl_part(handle, CURLUPART_PORT);
    if (!port.empty()) u.m_port = static_cast<std::uint16_t>(std::stoul(port));
    return u;
}

WebUrl WebUrl::parse(std::string_view text) {
    std::string cleaned = browser_cleaned(text);
    const auto scheme = leading_scheme(cleaned);
    if (!scheme) {
        WebUrl u;
        u.m_error = "relative URL without a base";
        return u;
    }
    if (is_special(*scheme)) {
        cleaned = backslashes_as_slashes(std::move(cleaned));
        cleaned = with_two_slashes(*scheme, std::string_view(cleaned).substr(scheme->size() + 1));
    }
    cleaned = inner_at_signs_encoded(std::move(cleaned));
    CURLU* h = curl_url();
    const CURLUcode rc =
        curl_url_set(h, CURLUPART_URL, cleaned.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(h);
        WebUrl u;
        // Outside http(s) nothing but the scheme matters to the callers,
        // which refuse it by name.
        if (!is_special(*scheme)) {
            u.m_scheme = *scheme;
            return u;
        }
        u.m_error = curl_url_strerror(rc);
        return u;
    }
    return from_handle(h);
}

WebUrl WebUrl::resolve(std::string_view reference) const {
    if (!m_handle) {
        WebUrl u;
        u.m_error = "no base URL";
        return u;
    }
    std::string ref = browser_cleaned(reference);
    const auto scheme = leading_scheme(ref);
    if (scheme ? is_special(*scheme) : is_special(m_scheme)) ref = backslashes_as_slashes(std::move(ref));
    if (scheme && is_special(*scheme)) {
        const std::string_view rest = std::string_view(ref).substr(scheme->size() + 1);
        // The base's own scheme without "//" is a relative reference
        // ("http:x" is "x"); any other special scheme starts an authority.
        if (*scheme == m_scheme && !rest.starts_with("//")) ref = std::string(rest);
        else ref = with_two_slashes(*scheme, rest);
    }
    CURLU* h = curl_url_dup(m_handle.get());
    // An empty reference or a bare fragment names the current document,
    // not its directory as libcurl would read it.
    if (ref.empty() || ref.front() == '#') {
        const CURLUcode rc = ref.empty() ? curl_url_set(h, CURLUPART_FRAGMENT, nullptr, 0)
                                         : curl_url_set(h, CURLUPART_FRAGMENT, ref.c_str() + 1, CURLU_URLENCODE);
        if (rc != CURLUE_OK) {
            curl_url_cleanup(h);
            WebUrl u;
            u.m_error = curl_url_strerror(rc);
            return u;
        }
        return from_handle(h);
    }
    ref = inner_at_signs_encoded(std::move(ref));
    const CURLUcode rc =
        curl_url_set(h, CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME | CURLU_URLENCODE | CURLU_ALLOW_SPACE);
    if (rc != CURLUE_OK) {
        curl_url_cleanup(h);
        WebUrl u;
        u.m_error = curl_url_strerror(rc);
        return u;
    }
    return from_handle(h);
}

WebUrl::WebUrl(const WebUrl& other)
    : m_handle(other.m_handle ? curl_url_dup(other.m_handle.get()) : nullptr), m_error(other.m_error),
      m_scheme(other.m_scheme), m_host(other.m_host), m_port(other.m_port) {}

WebUrl& WebUrl::operator=(const WebUrl& other) {
    if (this != &other) {
        WebUrl copy(other);
        std::swap(m_handle, copy.m_handle);
        m_error = copy.m_error;
        m_scheme = copy.m_scheme;
        m_host = copy.m_host;
        m_port = copy.m_port;
    }
    return *this;
}

std::uint16_t WebUrl::port_or_default() const {
    if (m_port) return *m_port;
    if (m_scheme == "https" || m_scheme == "wss") return 443;
    if (m_scheme == "ftp") return 21;
    return 80;
}

std::string WebUrl::serialize() const {
    if (!m_handle) return {};
    return curl_part(m_handle.get(), CURLUPART_URL, CURLU_NO_DEFAULT_PORT);
}

}  // namespace velora
