#pragma once
#include "base/http_token.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velora {

using HeaderPairs = std::vector<std::pair<std::string, std::string>>;

// Whether a received header value is printable ASCII or tab throughout, the
// only values read from a request's or a redirect's headers: anything else
// could be a line break that forges a header, or bytes a log or a URL parser
// reads differently from the peer that sent them.
bool is_plain_header_value(std::string_view value);

// A received header value without the blanks around it, nor the line end
// libcurl hands a header line over with.
std::string_view trim_value(std::string_view value);

// The value of the first header named `name` (in any letter case), or
// nullptr when there is none.
const std::string* first_header(const HeaderPairs& headers, std::string_view name);

// Why the caller's headers cannot be sent, or none. There may be at most
// k_max_request_headers of them, k_max_request_header_bytes in all. A name
// must be an HTTP token and may not be one the transport owns (the request's
// length and framing, its host, the connection and any proxy's headers); a
// value may hold no control byte but the tab. The texts name the first
// header refused.
std::optional<std::string> header_refusal(const HeaderPairs& headers);

// The transfer's header lines for headers that passed header_refusal, in
// the caller's order, in libcurl's list syntax. A blank value goes out as an
// empty header, except for a header the transport writes itself, which then
// keeps its own value. With a body and no content type of the caller's, none
// is sent (libcurl would add a form type); no "Expect: 100-continue" either.
std::vector<std::string> header_lines(const HeaderPairs& headers, bool with_body);

}  // namespace velora
