#pragma once
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace velora::updater {

// One GET of the updater: https only, redirects followed (https only), the
// environment's proxy settings honoured.
struct GetRequest {
    std::string url;
    std::string user_agent;
    std::string accept;                   // "" sends curl's default
    std::string ca_file;                  // "" trusts the system's certificate store
    std::chrono::seconds total_timeout{}; // 0: no limit on the whole transfer
    std::size_t max_body = 0;             // larger bodies fail the request
    // Called for every chunk of a 2xx body with its length and the answer's
    // Content-Length read as a plain decimal number (none when absent or not one).
    std::function<void(std::size_t length, std::optional<std::uint64_t> total)> on_chunk;
};

struct HttpResponse {
    long status = 0;
    std::string body;  // empty unless the status is 2xx
};

// The response, or the HTTP client's error text.
std::variant<HttpResponse, std::string> http_get(const GetRequest& request);

// Whether `url` parses as an absolute https address with a host.
bool is_https_url(std::string_view url);

// Limits of the updater's transfers.
inline constexpr std::chrono::seconds k_connect_timeout{15};
inline constexpr std::chrono::seconds k_feed_timeout{30};
// A package may be large and the line slow, so the download has no total
// limit; it fails when it moves less than this many bytes a second for
// this long instead.
inline constexpr long k_stall_bytes_per_second = 1024;
inline constexpr std::chrono::seconds k_stall_time{60};

}  // namespace velora::updater
