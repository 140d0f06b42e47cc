#include "platform/http_head.hpp"

#include "base/http_token.hpp"

#include <algorithm>

namespace velora::platform {
namespace {

constexpr std::string_view k_line_end = "\r\n";

// Printable ASCII: a target holds no blank, control character or raw
// non-ASCII byte (those travel percent-encoded).
bool is_target(std::string_view text) {
    return text.starts_with('/') && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < '\x7f'; });
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Visible characters, blanks and bytes above ASCII (old servers' Latin-1);
// no other control character.
bool is_value_char(char c) {
    const auto byte = static_cast<unsigned char>(c);
    return c == '\t' || (byte >= 0x20 && byte != 0x7f);
}

std::string_view trim_blanks(std::string_view text) {
    while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
    return text;
}

bool fits_in_head(std::string_view text) {
    return text.find_first_of(std::string_view("\r\n\0", 3)) == std::string_view::npos;
}

bool is_connection_header(std::string_view name) {
    // Each names how the connection behaves, which only the server decides:
    // every answer closes its connection.
    return same_name(name, "Connection") || same_name(name, "Keep-Alive") || same_name(name, "Proxy-Connection");
}

}  // namespace

std::optional<RequestHead> parse_request_head(std::string_view head) {
    // Every line ends in CRLF, and no CR or LF stands anywhere else: a bare
    // one is read as a line end by some readers and not by others, the way
    // a smuggled second request slips past one of them.
    std::size_t lines = 0;
    for (std::size_t at = 0; at < head.size(); ++at) {
        if (head[at] == '\r') {
            if (at + 1 >= head.size() || head[at + 1] != '\n') return std::nullopt;
            ++at;
            ++lines;
        } else if (head[at] == '\n') {
            return std::nullopt;
        }
    }
    if (lines == 0 || !head.ends_with(k_line_end)) return std::nullopt;

    const std::size_t request_end = head.find(k_line_end);
    const std::string_view request_line = head.substr(0, request_end);
    const std::size_t first_space = request_line.find(' ');
    const std::size_t last_space = request_line.rfind(' ');
    if (first_space == std::string_view::npos || first_space == last_space) return std::nullopt;
    RequestHead out;
    const std::string_view method = request_line.substr(0, first_space);
    const std::string_view target = request_line.substr(first_space + 1, last_space - first_space - 1);
    const std::string_view version = request_line.substr(last_space + 1);
    if (!is_http_token(method) || !is_target(target) || (version != "HTTP/1.1" && version != "HTTP/1.0")) return std::nullopt;
    out.method = method;
    out.target = target;

    for (std::size_t at = request_end + k_line_end.size(); at < head.size();) {
        const std::size_t end = head.find(k_line_end, at);
        const std::string_view line = head.substr(at, end - at);
        at = end + k_line_end.size();
        // A folded line continues the header before it; readers that do not
        // fold would see a header of its own.
        if (line.empty() || is_blank(line.front())) return std::nullopt;
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view name = line.substr(0, colon);
        const std::string_view value = trim_blanks(line.substr(colon + 1));
        if (!is_http_token(name) || !std::all_of(value.begin(), value.end(), is_value_char)) return std::nullopt;
        out.headers.emplace_back(name, value);
    }
    return out;
}

std::string_view reason_phrase(std::uint16_t status) {
    switch (status) {
        case 200: return "OK";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 416: return "Range Not Satisfiable";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return "";
    }
}

std::string response_head(std::uint16_t status, const HeaderList& headers) {
    if (status < 200 || status > 599) status = 500;
    std::string out = "HTTP/1.1 " + std::to_string(status) + " ";
    out += reason_phrase(status);
    out += k_line_end;
    for (const auto& [name, value] : headers) {
        if (!is_http_token(name) || !fits_in_head(value) || is_connection_header(name)) continue;
        out += name;
        out += ": ";
        out += value;
        out += k_line_end;
    }
    out += "Connection: close";
    out += k_line_end;
    out += k_line_end;
    return out;
}

}  // namespace velora::platform
