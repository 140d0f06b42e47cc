#pragma once
#include "net/guarded_fetch.hpp"
#include "net/request_headers.hpp"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// A stream has no total time limit: a film lasts as long as it lasts. A
// server that has sent less than this for this long (a dead panel, or a
// connection lost without a packet saying so) has stopped, and the stream
// would otherwise hold its thread and connection for good.
inline constexpr long k_stall_bytes_per_second = 1;
inline constexpr std::chrono::seconds k_stall_time{60};
// How long a stream waiting on its server (for a connection, a head, the
// next piece) goes without looking at its cancel condition: a player that
// has closed frees the film's server within a fraction of a second.
inline constexpr std::chrono::milliseconds k_stream_poll_interval{100};

// The final response's status line and headers.
struct StreamHead {
    std::string url;  // after redirects
    std::uint16_t status = 0;
    HeaderPairs headers;  // in the order received, values without surrounding blanks
};

// Where a stream's answer goes. Its calls come from the streaming thread.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // The final response's head, once, after every redirect has been
    // followed; false stops the transfer before any body.
    virtual bool head(const StreamHead& head) = 0;
    // The body in order, in the transfer's own small pieces; false stops
    // the transfer.
    virtual bool body(std::string_view piece) = 0;
    // Asked between pieces and while the transfer waits; true stops it.
    [[nodiscard]] virtual bool cancelled() = 0;
};

// One GET through the same guard as guarded_fetch (its texts, its six hops),
// sending `headers` on every hop, over a connection of its own that closes
// when the stream ends: nothing of it is kept for another request. No total
// time limit, the connect timeout of a fetch, and the stall limit above.
// Blocks until the body ends, the sink stops or cancels the stream, or the
// transfer fails. The failure text, or none.
std::optional<std::string> guarded_stream(std::string_view url, const HeaderPairs& headers, StreamSink& sink,
                                          const FetchResolvers& resolvers = default_fetch_resolvers());

}  // namespace velora
