#pragma once
#include "net/guarded_fetch.hpp"
#include "platform/scheme.hpp"

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The page origins answered with themselves; every other request gets the
// second, the origin of the application's own page here.
inline constexpr std::array<std::string_view, 2> ALLOWED_ORIGINS = {"http://velora.localhost", "velora://localhost"};

using FetchFunction = std::function<FetchOutcome(std::string_view url, const FetchOptions& options)>;

// Answers one velorafetch request: CORS preflights at once, everything else
// by a guarded fetch of the `u` query value, failures as status 599 with the
// message as body. Logs one "[punte]" line per request.
platform::SchemeResponse serve(const platform::SchemeRequest& request, const FetchFunction& fetch);
platform::SchemeResponse serve(const platform::SchemeRequest& request);

// The velorafetch scheme's handler: each request becomes a task of its own,
// started with `post` and answered by `answer` (serve, in the program), so a
// slow upstream holds up nothing else. Nothing waits for the task.
using PostTask = std::function<void(std::function<void()>)>;
using SchemeAnswer = std::function<platform::SchemeResponse(const platform::SchemeRequest&)>;
platform::SchemeHandler fetch_scheme_handler(PostTask post, SchemeAnswer answer);

// The origin a request is answered with: its own when it is one of
// ALLOWED_ORIGINS, else the application page's.
std::string_view answer_origin(const platform::SchemeRequest& request);

// The 599 answer carrying a message.
platform::SchemeResponse text_response(std::string_view origin, std::string_view message);

// What the query holds: the last `u`, and the last `t` when it is a valid
// unsigned decimal number (an invalid last `t` cancels an earlier one).
struct ProxyQuery {
    std::optional<std::string> target;
    std::optional<std::uint64_t> timeout_ms;
};
ProxyQuery read_proxy_query(std::string_view query);

// The query of a scheme request's URI: after its '?' and before any '#';
// empty when there is none.
std::string_view uri_query(std::string_view uri);

// application/x-www-form-urlencoded decoding: '+' is a space, then
// percent-decoding, then UTF-8 with U+FFFD for invalid sequences.
std::string form_decode(std::string_view text);

}  // namespace velora
