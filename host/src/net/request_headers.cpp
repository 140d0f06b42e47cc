#include "net/request_headers.hpp"

#include "net/guarded_fetch.hpp"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>

namespace velora {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    for (auto& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// Headers that say where a request ends, where it goes or what becomes of
// its connection. The transport writes them from what it sends; one from the
// caller would disagree with it: a "Content-Length: 0" ahead of a body that
// holds a whole request makes the server read two requests, and the answer
// to the smuggled one waits on the pooled connection for the next caller.
constexpr std::array<std::string_view, 9> k_transport_owned = {
    "content-length", "transfer-encoding", "host", "connection", "keep-alive", "expect", "te", "trailer", "upgrade",
};
constexpr std::string_view k_proxy_prefix = "proxy-";

// Headers the transport sends on its own (libcurl's Accept, a User-Agent
// when one is set): a blank value of the caller's would delete them.
constexpr std::array<std::string_view, 2> k_transport_defaults = {"accept", "user-agent"};

bool transport_owned(std::string_view name) {
    const std::string n = lower(name);
    return n.starts_with(k_proxy_prefix) ||
           std::find(k_transport_owned.begin(), k_transport_owned.end(), n) != k_transport_owned.end();
}

// libcurl reads "Name:" followed by nothing but spaces and tabs as "remove
// the header", not as an empty one.
bool is_blank(std::string_view value) { return value.find_first_not_of(" \t") == std::string_view::npos; }

// A value may hold tabs and any byte from the space up, DEL excepted. A line
// break would start a header (or a request) the guard never saw; a vertical
// tab or form feed alone reads to libcurl as a blank value and takes the
// header away; any other control byte would reach the server raw.
bool is_value_byte(char c) {
    const auto b = static_cast<unsigned char>(c);
    return b == '\t' || (b >= 0x20 && b != 0x7F);
}

}  // namespace

bool is_plain_header_value(std::string_view value) {
    for (char c : value) {
        const auto b = static_cast<unsigned char>(c);
        if (!((b >= 0x20 && b <= 0x7E) || b == '\t')) return false;
    }
    return true;
}

std::string_view trim_value(std::string_view value) {
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    while (!value.empty() && std::string_view(" \t\r\n").find(value.back()) != std::string_view::npos) value.remove_suffix(1);
    return value;
}

const std::string* first_header(const HeaderPairs& headers, std::string_view name) {
    for (const auto& [n, v] : headers)
        if (same_name(n, name)) return &v;
    return nullptr;
}

std::optional<std::string> header_refusal(const HeaderPairs& headers) {
    if (headers.size() > k_max_request_headers)
        return "prea multe antete (peste " + std::to_string(k_max_request_headers) + ")";
    std::size_t bytes = 0;
    for (const auto& [name, value] : headers) {
        bytes += name.size() + value.size();
        if (bytes > k_max_request_header_bytes)
            return "antete prea mari (peste " + std::to_string(k_max_request_header_bytes / 1024) + " KB în total)";
    }
    for (const auto& [name, value] : headers) {
        // Each header must reach the server as one line of its own, as the
        // caller wrote it: a name that is no token would corrupt the line.
        if (!is_http_token(name) || transport_owned(name))
            return "nume de antet invalid: " + name;
        if (!std::all_of(value.begin(), value.end(), is_value_byte))
            return "valoare de antet invalidă: " + name;
    }
    return std::nullopt;
}

std::vector<std::string> header_lines(const HeaderPairs& headers, bool with_body) {
    std::vector<std::string> lines;
    bool has_type = false;
    for (const auto& [name, value] : headers) {
        const std::string n = lower(name);
        has_type = has_type || n == "content-type";
        if (!is_blank(value)) {
            lines.push_back(name + ": " + value);
        } else if (std::find(k_transport_defaults.begin(), k_transport_defaults.end(), n) == k_transport_defaults.end()) {
            lines.push_back(name + ";");  // libcurl's syntax for a header with an empty value
        }
    }
    if (with_body && !has_type) lines.emplace_back("Content-Type:");
    lines.emplace_back("Expect:");
    return lines;
}

}  // namespace velora
