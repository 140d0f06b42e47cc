#pragma once
// The one guarded request behind the page's fetches (guarded_fetch) and the
// films' streams (guarded_stream): every hop has its URL, host and addresses
// tested, its connection pinned to the tested address and its socket checked
// at connect time, and redirects are followed here, never by libcurl. What
// the two uses do differently (where a hop's handle comes from and what
// limits it has, how its transfer runs, where the final answer goes) is a
// HopTransport's. Only the net folder's sources include this header.
#include "net/address_guard.hpp"
#include "net/fetch_options.hpp"
#include "net/guarded_fetch.hpp"
#include "net/guarded_stream.hpp"
#include "net/web_url.hpp"

#include <curl/curl.h>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <variant>

namespace velora {

class HopTransport;

// What the transfer of one hop has seen so far.
struct HopState {
    const WebUrl* url = nullptr;  // the hop's own
    HopTransport* transport = nullptr;
    long status = 0;
    std::optional<std::string> location;
    HeaderPairs headers;          // of the response being read
    bool check_socket = false;    // not the allowed host and no proxy in between
    bool socket_refused = false;
    bool follow = false;          // a redirect to follow: its body is not read
    bool head_given = false;      // the final head went to the transport
    bool stopped = false;         // the transport ended the transfer: no failure
    std::exception_ptr failed;    // what the transport threw, thrown again after the transfer
};

class HopTransport {
public:
    virtual ~HopTransport() = default;
    // A handle for a hop to `endpoint` ("host|address|port"), or nullptr
    // when none can be made; close() takes it back when the hop is over.
    virtual CURL* open(const std::string& endpoint) = 0;
    virtual void close(CURL* curl) = 0;
    // Sets the transport's own limits on a handle the loop has set up.
    virtual void configure(CURL* curl) = 0;
    // Runs the hop's transfer to its end; marks `state.stopped` when it
    // ends it early itself.
    virtual CURLcode perform(CURL* curl, HopState& state) = 0;
    // The final response's head, then its body in pieces; false stops the
    // transfer.
    virtual bool head(const StreamHead& head) = 0;
    virtual bool body(std::string_view piece) = 0;
};

// Which hops carry the caller's method, body and headers.
enum class CallerHeaders {
    // The first hop, and one after a 307 or 308 to the first host: a page's
    // key goes to no other host, and a body only where it was meant to go.
    first_host,
    // Every hop: a film's range and agent must reach the address its panel
    // sends it to (a plain GET, no body).
    every_hop,
};

// The final hop: its URL and status. Its head and body went to the
// transport; `stopped` when the transport ended it early.
struct FinalHop {
    std::string url;
    std::uint16_t status = 0;
    bool stopped = false;
};

// One guarded request, hop by hop, or the failure text: the guard's own
// texts, or libcurl's for a transfer that failed.
std::variant<FinalHop, std::string> guarded_request(std::string_view url, const FetchOptions& options, CallerHeaders sent,
                                                    HopTransport& transport, const FetchResolvers& resolvers);

std::string ip_text(const IpAddress& address);
std::optional<IpAddress> from_sockaddr(const sockaddr* address);

}  // namespace velora
