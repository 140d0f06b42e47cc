#pragma once
// HTTP/1.1 message heads as the loopback server reads and writes them: a
// request's line and headers in, a response's status line and headers out.
// Strict where a lenient reading could make one request look like two, or
// a header the sender never wrote.
#include "platform/scheme.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velora::platform {

struct RequestHead {
    std::string method;
    std::string target;  // as sent: "/path?query"
    HeaderList headers;  // names as received, values without surrounding blanks
};

// The request line and header lines of `head`, each line ending in CRLF, up
// to and without the empty line that ends a head; none when they are not
// well formed: a request line of other than three parts or with a target
// not starting with '/', a version other than HTTP/1.0 or HTTP/1.1, a
// header name that is not a token or has blanks before its colon, a folded
// line, a CR or LF outside a line end, a control character in a value.
[[nodiscard]] std::optional<RequestHead> parse_request_head(std::string_view head);

// The standard reason phrase, or "" for a code without one.
[[nodiscard]] std::string_view reason_phrase(std::uint16_t status);

// "HTTP/1.1 <status> <reason>", the headers, "Connection: close" and the
// empty line. A status outside 200-599 is sent as 500: an informational
// one is not an answer, and the client would wait for another head. A
// header of the caller's own about the connection is left out, as is one
// whose name is not a token or whose value holds a CR, LF or NUL: copied
// from elsewhere, such a header would end early and start one the caller
// never wrote.
[[nodiscard]] std::string response_head(std::uint16_t status, const HeaderList& headers);

}  // namespace velora::platform
