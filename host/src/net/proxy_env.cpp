/*
 * Chooses the proxy for one request from environment variables. Lower-case names win over
 * upper-case ones, an empty variable counts as unset, and no_proxy is consulted only once a proxy
 * has been found.
 */
#include "net/proxy_env.hpp"

#include <cstdlib>

namespace velora {
namespace {

const char* env(const char* name) {
    const char* v = std::getenv(name);
    return (v != nullptr && *v != '\0') ? v : nullptr;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Entries are split on commas or spaces, so runs of separators yield empty entries that are
// skipped. The entry example.com matches example.com and api.example.com but not badexample.com,
// because a dot must come right before the suffix.
bool no_proxy_matches(std::string_view host) {
    const char* list = env("no_proxy");
    if (list == nullptr) list = env("NO_PROXY");
    if (list == nullptr) return false;
    std::string h = lower(host);
    // Brackets are stripped so that an entry of ::1 matches the host [::1].
    if (h.size() > 2 && h.front() == '[') h = h.substr(1, h.size() - 2);
    std::string_view rest(list);
    while (!rest.empty()) {
        const std::size_t cut = rest.find_first_of(", ");
        std::string entry = lower(rest.substr(0, cut));
        rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
        if (entry.empty()) continue;
        if (entry == "*") return true;
        if (entry.front() == '.') entry.erase(0, 1);
        if (h == entry || (h.size() > entry.size() && h.ends_with(entry) && h[h.size() - entry.size() - 1] == '.'))
            return true;
    }
    return false;
}

}  // namespace

std::string proxy_for(std::string_view scheme, std::string_view host) {
    const char* chosen = nullptr;
    // libcurl reads only the lower-case http_proxy; people set both.
    if (scheme == "http") chosen = env("http_proxy") ? env("http_proxy") : env("HTTP_PROXY");
    else if (scheme == "https") chosen = env("https_proxy") ? env("https_proxy") : env("HTTPS_PROXY");
    // A scheme other than http or https goes straight to all_proxy.
    if (chosen == nullptr) chosen = env("all_proxy") ? env("all_proxy") : env("ALL_PROXY");
    if (chosen == nullptr || no_proxy_matches(host)) return {};
    return chosen;
}

}  // namespace velora
