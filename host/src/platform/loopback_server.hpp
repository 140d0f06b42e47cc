#pragma once
// The HTTP server behind the stream schemes: HTTP/1.1 on 127.0.0.1, one
// request per connection, each answered on a thread of its own by the
// scheme's handler. Every path starts with a secret segment drawn from the
// system's random source, so other users and processes on the machine,
// which can reach any loopback port, cannot use the program's schemes: the
// only way to the address is the page API, which hands it to our pages.
#include "platform/stream_scheme.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

namespace velora::platform {

enum class ListenFault {
    no_random,      // the system's random source gave no secret
    no_socket,      // no socket could be opened
    cannot_listen,  // binding or listening on 127.0.0.1 failed
};

std::string_view to_string(ListenFault fault);

// Longest request line and headers read; a longer head gets 431. A media
// element's request head is well under 1 KiB.
inline constexpr std::size_t k_max_request_head = 16 * 1024;
// How long a client has to send its whole head. A silent or dribbling
// client would otherwise hold its thread for good.
inline constexpr std::chrono::milliseconds k_head_timeout = std::chrono::seconds(10);

struct LoopbackOptions {
    std::chrono::milliseconds head_timeout = k_head_timeout;
};

class LoopbackServer {
public:
    // Listening on 127.0.0.1 at a port the system picks, or why not.
    static std::variant<std::unique_ptr<LoopbackServer>, ListenFault> start(LoopbackOptions options = {});

    LoopbackServer(const LoopbackServer&) = delete;
    LoopbackServer& operator=(const LoopbackServer&) = delete;
    // Stops accepting, abandons every running answer (their writes fail and
    // gone() answers true) and waits for their handlers to return.
    ~LoopbackServer();

    // Serves `scheme` from now on; callable from any thread. False for a
    // name that is not a URI scheme (a letter, then letters, digits, '+',
    // '-', '.') or one already served: the first handler stays.
    bool add(std::string scheme, StreamHandler handler);

    // "http://127.0.0.1:<port>/<secret>/<scheme>/", whether or not the
    // scheme is served yet.
    [[nodiscard]] std::string base_url(std::string_view scheme) const;

    [[nodiscard]] std::uint16_t port() const { return m_port; }

private:
    struct Connection;

    LoopbackServer(int listen_fd, std::uint16_t port, std::string secret, LoopbackOptions options);
    void accept_loop();
    void serve(Connection& connection);
    [[nodiscard]] std::shared_ptr<const StreamHandler> handler(std::string_view scheme) const;
    void reap_finished();

    const int m_listen;
    const std::uint16_t m_port;
    const std::string m_secret;
    const LoopbackOptions m_options;

    mutable std::mutex m_mutex;
    std::condition_variable m_stop_requested;
    bool m_stopping = false;
    // Shared so a request keeps its handler while it runs.
    std::map<std::string, std::shared_ptr<const StreamHandler>, std::less<>> m_handlers;
    std::list<Connection> m_connections;
    std::thread m_accept;
};

}  // namespace velora::platform
