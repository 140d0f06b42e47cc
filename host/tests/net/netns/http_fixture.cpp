/*
 * Small HTTP test servers on real sockets. SocketServer binds and listens in its constructor, and
 * start() runs an accept thread that gives each connection its own worker running the subclass's
 * serve(). HttpFixture reads keep-alive requests and writes replies shaped by HttpReply (delay,
 * chunked, announced length, paced pieces). TunnelProxy answers CONNECT by relaying bytes to one
 * fixed upstream. answer() records each request and the peak of open connections under m_mutex,
 * which also guards the open-socket set and the worker list. Each subclass calls start() in its
 * constructor and stop() in its destructor, so workers finish before the subclass part is
 * destroyed.
 */
#include "http_fixture.hpp"
#include "test_support.hpp"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>

namespace velora::test {
namespace {

// Takes a copy. The cast to unsigned char keeps std::tolower defined for bytes above 0x7F.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Zero-timeout poll. True only when the kernel already reports a hang-up, an error or, through
// POLLRDHUP, the peer's shutdown of its writing side.
bool peer_closed(int fd) {
    pollfd p{fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) == 1 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

}  // namespace

// Case-insensitive and returns the first match. A missing header and an empty value both give "".
std::string HttpRequest::header(std::string_view name) const {
    for (const auto& [n, v] : headers)
        if (lower(n) == lower(std::string(name))) return v;
    return {};
}

// Counts repeats, so two "Host" lines give 2.
int HttpRequest::header_count(std::string_view name) const {
    int n = 0;
    for (const auto& [k, v] : headers)
        if (lower(k) == lower(std::string(name))) ++n;
    return n;
}

// Expects the head without its closing blank line. "GET /a HTTP/1.1" splits at the first two
// spaces into method "GET" and target "/a". Lines without a colon are skipped, and values lose
// leading spaces but keep trailing ones.
HttpRequest parse_request_head(const std::string& head) {
    HttpRequest req;
    const std::size_t line_end = head.find("\r\n");
    const std::string request_line = head.substr(0, line_end);
    const std::size_t sp1 = request_line.find(' ');
    const std::size_t sp2 = request_line.find(' ', sp1 + 1);
    req.method = request_line.substr(0, sp1);
    req.target = request_line.substr(sp1 + 1, sp2 - sp1 - 1);
    // With no CRLF the head is only a request line, so there are no headers.
    std::size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
    while (pos < head.size()) {
        const std::size_t e = head.find("\r\n", pos);
        const std::string line = head.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
        const std::size_t colon = line.find(':');
        if (colon != std::string::npos) {
            std::string v = line.substr(colon + 1);
            while (!v.empty() && v.front() == ' ') v.erase(0, 1);
            req.headers.emplace_back(line.substr(0, colon), v);
        }
        if (e == std::string::npos) break;
        pos = e + 2;
    }
    return req;
}

SocketServer::SocketServer(const std::string& address, int port, Handler handler) : m_handler(std::move(handler)) {
    // Any colon marks an IPv6 literal such as "::1". The port is passed separately, so it never
    // adds one.
    const bool v6 = address.find(':') != std::string::npos;
    m_listen = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int rc = -1;
    if (v6) {
        sockaddr_in6 sa{};
        sa.sin6_family = AF_INET6;
        sa.sin6_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET6, address.c_str(), &sa.sin6_addr);
        ::setsockopt(m_listen, IPPROTO_IPV6, IPV6_V6ONLY, &one, sizeof one);
        rc = ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    } else {
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<std::uint16_t>(port));
        inet_pton(AF_INET, address.c_str(), &sa.sin_addr);
        rc = ::bind(m_listen, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    }
    // On a failed bind or listen the socket is closed before throwing, so no half-made server
    // remains.
    if (rc != 0 || ::listen(m_listen, 128) != 0) {
        ::close(m_listen);
        throw std::runtime_error("cannot listen on " + address + ":" + std::to_string(port));
    }
}

void SocketServer::start() {
    // Polls with a 50 ms timeout instead of blocking in accept, so a set m_stop is seen within
    // about 50 ms.
    m_accept = std::thread([this] {
        const int one = 1;
        while (!m_stop) {
            pollfd p{m_listen, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd < 0) continue;
            // Head and body go out in separate writes: without this, delayed
            // ACKs add 40 ms to every small answer.
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // Counts every accepted connection, including ones already closed. open_connections()
            // counts only live ones.
            ++m_connections;
            // The fd is inserted and its worker added under one lock. A worker removes its fd
            // before closing it, so open_locked never polls a closed descriptor.
            std::lock_guard lock(m_mutex);
            m_open.insert(fd);
            m_workers.emplace_back([this, fd] {
                serve(fd);
                {
                    std::lock_guard done(m_mutex);
                    m_open.erase(fd);
                }
                ::close(fd);
            });
        }
    });
}

void SocketServer::stop() {
    // exchange makes a second call return at once, since both the subclass and base destructors
    // call stop().
    if (m_stop.exchange(true)) return;
    // The accept thread is joined first, so no worker can be added after the list is swapped out.
    if (m_accept.joinable()) m_accept.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard lock(m_mutex);
        workers.swap(m_workers);
    }
    for (auto& t : workers) t.join();
}

// The listening socket is closed only after every thread has been joined.
SocketServer::~SocketServer() {
    stop();
    ::close(m_listen);
}

std::vector<HttpRequest> SocketServer::requests() const {
    std::lock_guard lock(m_mutex);
    return m_requests;
}

// Caller must hold m_mutex. A socket the client has closed but the worker has not yet closed is
// not counted.
int SocketServer::open_locked() const {
    return static_cast<int>(std::count_if(m_open.begin(), m_open.end(), [](int fd) { return !peer_closed(fd); }));
}

int SocketServer::open_connections() const {
    std::lock_guard lock(m_mutex);
    return open_locked();
}

int SocketServer::most_open() const {
    std::lock_guard lock(m_mutex);
    return m_most_open;
}

// The request and the open-connection peak are recorded as each request arrives. The handler runs
// outside the lock, so a slow handler does not block requests() or open_connections().
HttpReply SocketServer::answer(const HttpRequest& request) {
    {
        std::lock_guard lock(m_mutex);
        m_requests.push_back(request);
        m_most_open = std::max(m_most_open, open_locked());
    }
    return m_handler(request);
}

HttpFixture::HttpFixture(const std::string& address, int port, Handler handler)
    : SocketServer(address, port, std::move(handler)) {
    start();
}

HttpFixture::~HttpFixture() { stop(); }

// One loop pass per request on a kept-alive connection. The head is read with 100 ms polls so
// stopping is noticed, while the body is read with blocking recv. Bytes past the body stay in buf
// for a pipelined next request.
void HttpFixture::serve(int fd) {
    std::string buf;
    char chunk[65536];
    while (!stopping()) {
        std::size_t head_end;
        while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0) {
                if (stopping()) break;
                continue;
            }
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            // recv returning 0 (peer closed) or an error ends this connection.
            if (n <= 0) return;
            buf.append(chunk, static_cast<std::size_t>(n));
        }
        if (stopping()) break;
        HttpRequest req = parse_request_head(buf.substr(0, head_end));
        buf.erase(0, head_end + 4);
        const std::string length = req.header("content-length");
        const std::size_t want = length.empty() ? 0 : std::stoul(length);
        while (buf.size() < want) {
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            buf.append(chunk, static_cast<std::size_t>(n));
        }
        req.body = buf.substr(0, want);
        buf.erase(0, want);
        HttpReply reply = answer(req);
        if (reply.delay_ms > 0) std::this_thread::sleep_for(std::chrono::milliseconds(reply.delay_ms));
        // The reason phrase is always "X". Content-Length uses announced_length when set, so it
        // can differ from the real body, for example 100 announced with 10 sent.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
        for (const auto& [n, v] : reply.headers) out += n + ": " + v + "\r\n";
        if (reply.chunked) out += "Transfer-Encoding: chunked\r\n\r\n";
        else out += "Content-Length: " + std::to_string(reply.announced_length.value_or(reply.body.size())) + "\r\n\r\n";
        if (!send_all(fd, out)) break;
        bool ok = true;
        if (reply.chunked) {
            // Chunked bodies go out in pieces of 1 MiB with a hex size line: 1048576 bytes gives
            // "100000\r\n".
            constexpr std::size_t k_piece = 1 << 20;
            for (std::size_t at = 0; ok && at < reply.body.size(); at += k_piece) {
                const std::size_t n = std::min(k_piece, reply.body.size() - at);
                char size_line[32];
                std::snprintf(size_line, sizeof size_line, "%zx\r\n", n);
                ok = send_all(fd, size_line) && send_all(fd, std::string_view(reply.body).substr(at, n)) && send_all(fd, "\r\n");
            }
            ok = ok && send_all(fd, "0\r\n\r\n");
        } else if (reply.piece_bytes > 0) {
            // Paced body: after each piece except the last it waits piece_delay_ms, giving up
            // early if the peer closes. A 10-byte body with piece_bytes 4 sends 4, 4 and 2 bytes
            // with two waits.
            for (std::size_t at = 0; ok && at < reply.body.size(); at += reply.piece_bytes) {
                const std::size_t n = std::min(reply.piece_bytes, reply.body.size() - at);
                ok = send_all(fd, std::string_view(reply.body).substr(at, n)) &&
                     (at + n == reply.body.size() || wait_open(fd, reply.piece_delay_ms));
            }
        } else {
            ok = send_all(fd, reply.body);
        }
        // A failed write, or a peer that closed during a pause, is recorded as cut short and ends
        // the connection.
        if (!ok) {
            note_cut_short();
            break;
        }
    }
}

// Returns true only when the full delay passes with the peer still open. Stopping or a peer close
// returns false. It waits in poll slices of at most 50 ms.
bool HttpFixture::wait_open(int fd, int ms) const {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!stopping() && !peer_closed(fd)) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
        if (left.count() <= 0) return true;
        pollfd p{fd, POLLRDHUP, 0};
        ::poll(&p, 1, static_cast<int>(std::min<std::int64_t>(left.count(), 50)));
    }
    return false;
}

TunnelProxy::TunnelProxy(const std::string& address, int port, std::string upstream_address, int upstream_port)
    : SocketServer(address, port, [](const HttpRequest&) { return HttpReply{}; }),
      m_upstream_address(std::move(upstream_address)), m_upstream_port(upstream_port) {
    start();
}

TunnelProxy::~TunnelProxy() { stop(); }

// Handles one request per connection: the head is recorded through answer(), a non-CONNECT method
// gets 405, and a CONNECT is joined to the fixed upstream whatever its target says. A failed
// upstream connect gets 502.
void TunnelProxy::serve(int fd) {
    std::string head;
    char chunk[65536];
    while (head.find("\r\n\r\n") == std::string::npos && !stopping()) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return;
        head.append(chunk, static_cast<std::size_t>(n));
    }
    const HttpRequest req = parse_request_head(head.substr(0, head.find("\r\n\r\n")));
    answer(req);
    if (req.method != "CONNECT") {
        send_all(fd, "HTTP/1.1 405 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        return;
    }
    const int up = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<std::uint16_t>(m_upstream_port));
    inet_pton(AF_INET, m_upstream_address.c_str(), &sa.sin_addr);
    if (::connect(up, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        send_all(fd, "HTTP/1.1 502 X\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(up);
        return;
    }
    if (send_all(fd, "HTTP/1.1 200 Connection established\r\n\r\n")) {
        // Relay both ways until either side closes.
        pollfd ends[2] = {{fd, POLLIN, 0}, {up, POLLIN, 0}};
        bool open = true;
        while (open && !stopping()) {
            if (::poll(ends, 2, 100) <= 0) continue;
            for (int i = 0; i < 2 && open; ++i) {
                if ((ends[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::recv(ends[i].fd, chunk, sizeof chunk, 0);
                open = n > 0 && send_all(ends[1 - i].fd, std::string_view(chunk, static_cast<std::size_t>(n)));
            }
        }
    }
    ::close(up);
}

}  // namespace velora::test
