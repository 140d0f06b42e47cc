#pragma once
// A small HTTP/1.1 server for the network suites: one thread per
// connection, a handler per request, every connection and request counted.
#include <arpa/inet.h>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <mutex>
#include <set>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace velora::test {

struct HttpRequest {
    std::string method;
    std::string target;  // as on the request line (absolute form through a proxy)
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    [[nodiscard]] std::string header(std::string_view name) const;  // the first value, "" when absent
    [[nodiscard]] int header_count(std::string_view name) const;    // how many lines carry the name
};

struct HttpReply {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;        // send the body without a length
    // The Content-Length to announce instead of the body's own (a HEAD
    // answer, or a promise the body does not keep).
    std::optional<std::uint64_t> announced_length;
    int delay_ms = 0;            // wait before answering
    // A film that comes slowly: the body in pieces of this many bytes, with
    // a wait between them during which the client's closing is noticed.
    std::size_t piece_bytes = 0;
    int piece_delay_ms = 0;
};

// The request line and headers of a request, from the text before its blank line.
HttpRequest parse_request_head(const std::string& head);

using Handler = std::function<HttpReply(const HttpRequest&)>;

// Listens, accepts on its own thread, serves each connection on a thread of
// its own, and counts connections and requests. A subclass speaks the
// protocol: it calls start() last in its constructor and stop() first in its
// destructor, so no worker outlives what it uses.
class SocketServer {
public:
    // Binds `address` ("203.0.113.10", "::1") and `port`; throws on failure.
    SocketServer(const std::string& address, int port, Handler handler);
    SocketServer(const SocketServer&) = delete;
    SocketServer& operator=(const SocketServer&) = delete;
    virtual ~SocketServer();

    [[nodiscard]] int connections() const { return m_connections.load(); }
    [[nodiscard]] std::vector<HttpRequest> requests() const;
    // Connections whose client has not closed its end (as far as the
    // server's own socket tells), right now.
    [[nodiscard]] int open_connections() const;
    // The most connections open at once, counted as each request arrived.
    [[nodiscard]] int most_open() const;
    // Answers whose body stopped short because the client closed.
    [[nodiscard]] int cut_short() const { return m_cut_short.load(); }

protected:
    void start();
    void stop();
    // Records the request and asks the handler for the reply.
    HttpReply answer(const HttpRequest& request);
    [[nodiscard]] bool stopping() const { return m_stop.load(); }
    void note_cut_short() { ++m_cut_short; }
    // Serves one connection; the caller closes `fd` afterwards.
    virtual void serve(int fd) = 0;

private:
    [[nodiscard]] int open_locked() const;

    int m_listen = -1;
    Handler m_handler;
    std::atomic<int> m_connections{0};
    std::atomic<int> m_cut_short{0};
    std::set<int> m_open;  // the connections' sockets, until each is closed
    int m_most_open = 0;
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_accept;
    std::vector<std::thread> m_workers;
};

class HttpFixture final : public SocketServer {
public:
    using Handler = velora::test::Handler;
    HttpFixture(const std::string& address, int port, Handler handler);
    ~HttpFixture() override;

private:
    void serve(int fd) override;
    // Waits `ms` between two pieces of a body; false as soon as the client
    // has closed (or the server stops).
    [[nodiscard]] bool wait_open(int fd, int ms) const;
};

// A proxy that answers CONNECT with 200 and then relays the tunnel's bytes
// to one fixed upstream address, whatever host the client named (recorded
// as the request's target). Any other request gets 405.
class TunnelProxy final : public SocketServer {
public:
    TunnelProxy(const std::string& address, int port, std::string upstream_address, int upstream_port);
    ~TunnelProxy() override;

private:
    void serve(int fd) override;
    std::string m_upstream_address;
    int m_upstream_port;
};

}  // namespace velora::test
