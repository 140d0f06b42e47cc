#include "platform/loopback_server.hpp"

#include "platform/http_head.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <system_error>

namespace velora::platform {
namespace {

// 192 bits, and a whole number of base64 groups, so the text needs no padding.
constexpr std::size_t k_secret_bytes = 24;
// The media element opens a few connections at a time (a film's whole
// length, then ranges near its end); this leaves room for bursts.
constexpr int k_backlog = 64;
// Closing a socket with request bytes still unread makes the kernel reset
// the connection, and the client loses the end of the answer it has not
// read yet (a 405 to a POST with a body). What remains is read and dropped
// first, for at most this long.
constexpr std::chrono::milliseconds k_linger = std::chrono::seconds(2);
// A failed accept for want of descriptors or memory leaves the connection
// queued, and the next accept would fail at once: wait a little between.
constexpr std::chrono::milliseconds k_accept_backoff{50};
constexpr std::size_t k_read_chunk = 4096;
constexpr std::chrono::milliseconds k_longest_poll = std::chrono::minutes(1);

using Clock = std::chrono::steady_clock;

std::string base64url(const unsigned char* bytes, std::size_t size) {
    static constexpr std::string_view k_alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    for (std::size_t at = 0; at + 3 <= size; at += 3) {
        const unsigned group = (unsigned{bytes[at]} << 16) | (unsigned{bytes[at + 1]} << 8) | unsigned{bytes[at + 2]};
        for (int shift = 18; shift >= 0; shift -= 6) out += k_alphabet[(group >> shift) & 0x3f];
    }
    return out;
}

std::optional<std::string> random_secret() {
    static_assert(k_secret_bytes % 3 == 0 && k_secret_bytes * 8 >= 128);
    unsigned char bytes[k_secret_bytes];
    for (std::size_t got = 0; got < sizeof bytes;) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return base64url(bytes, sizeof bytes);
}

// Takes as long wherever the first difference is, so a client timing the
// refusals cannot find the secret a character at a time.
bool same_secret(std::string_view given, std::string_view secret) {
    if (given.size() != secret.size()) return false;
    unsigned difference = 0;
    for (std::size_t i = 0; i < secret.size(); ++i)
        difference |= static_cast<unsigned>(static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(secret[i]));
    return difference == 0;
}

// RFC 3986's scheme: a letter, then letters, digits, '+', '-', '.'. Each
// may stand in a path unescaped and in the page API's table as it is.
bool is_scheme_name(std::string_view name) {
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    return !name.empty() && letter(name.front()) && std::all_of(name.begin(), name.end(), [&](char c) {
        return letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    });
}

struct Route {
    std::string_view secret;
    std::string_view scheme;
    std::string_view rest;  // after "/<secret>/<scheme>/", query included
};

std::optional<Route> split_target(std::string_view target) {
    if (!target.starts_with('/')) return std::nullopt;
    target.remove_prefix(1);
    const std::size_t secret_end = target.find('/');
    if (secret_end == std::string_view::npos) return std::nullopt;
    const std::size_t scheme_end = target.find('/', secret_end + 1);
    if (scheme_end == std::string_view::npos) return std::nullopt;
    return Route{target.substr(0, secret_end), target.substr(secret_end + 1, scheme_end - secret_end - 1),
                 target.substr(scheme_end + 1)};
}

enum class HeadRead { complete, closed, too_large, timed_out };

// Reads up to the empty line that ends a request head; `head` then holds
// its lines, each with its CRLF. Bytes after the head (a body, a second
// request) are dropped: one request per connection.
HeadRead read_head(int fd, Clock::time_point deadline, std::string& head) {
    constexpr std::string_view k_end = "\r\n\r\n";
    std::string buffer;
    std::size_t searched = 0;  // no end starts before here
    char chunk[k_read_chunk];
    for (;;) {
        if (const std::size_t end = buffer.find(k_end, searched); end != std::string::npos) {
            head = buffer.substr(0, end + 2);
            return HeadRead::complete;
        }
        searched = buffer.size() < k_end.size() ? 0 : buffer.size() - (k_end.size() - 1);
        if (buffer.size() >= k_max_request_head) return HeadRead::too_large;
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0) return HeadRead::timed_out;
        pollfd ready{fd, POLLIN, 0};
        // poll takes an int of milliseconds; a longer wait goes round again.
        const auto wait = std::min<std::chrono::milliseconds::rep>(left.count(), k_longest_poll.count());
        const int polled = ::poll(&ready, 1, static_cast<int>(wait));
        if (polled < 0 && errno == EINTR) continue;
        if (polled < 0) return HeadRead::closed;
        if (polled == 0) continue;  // the deadline is checked above
        const ssize_t n = ::recv(fd, chunk, std::min(sizeof chunk, k_max_request_head - buffer.size()), 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return HeadRead::closed;
        buffer.append(chunk, static_cast<std::size_t>(n));
    }
}

void name_this_thread(const char* name) {
    // Never the main thread: on Linux its name is the process's.
    ::pthread_setname_np(::pthread_self(), name);
}

// The answer to one request, over its connection's socket. The connection's
// thread owns the descriptor and closes it once the handler has returned;
// abandon() may come from any thread until then, so the descriptor is only
// shut down or closed under the lock, and a blocked send, which holds no
// lock, sees the shutdown and fails.
class SocketAnswer final : public StreamResponder {
public:
    explicit SocketAnswer(int fd) : m_fd(fd) {}
    SocketAnswer(const SocketAnswer&) = delete;
    SocketAnswer& operator=(const SocketAnswer&) = delete;
    ~SocketAnswer() override { close(); }

    bool head(std::uint16_t status, const HeaderList& headers) override {
        {
            std::lock_guard lock(m_mutex);
            if (m_head_sent) return false;
            m_head_sent = true;
        }
        return send_all(response_head(status, headers));
    }

    bool write(std::string_view bytes) override {
        {
            std::lock_guard lock(m_mutex);
            if (!m_head_sent || m_abandoned || m_failed) return false;
            if (m_head_only || bytes.empty()) return true;
        }
        return send_all(bytes);
    }

    [[nodiscard]] bool gone() override {
        std::lock_guard lock(m_mutex);
        if (m_abandoned || m_failed || m_fd < 0) return true;
        pollfd state{m_fd, POLLRDHUP, 0};
        // Once told, the handler may stop: nothing more is sent, as a
        // later write could still be taken by the kernel and go nowhere.
        if (::poll(&state, 1, 0) > 0 && (state.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) m_failed = true;
        return m_failed;
    }

    void abandon() override {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
        if (m_fd >= 0) ::shutdown(m_fd, SHUT_RDWR);
    }

    // A HEAD request: the head goes out, the body does not.
    void answer_head_only() {
        std::lock_guard lock(m_mutex);
        m_head_only = true;
    }

    [[nodiscard]] bool head_sent() {
        std::lock_guard lock(m_mutex);
        return m_head_sent;
    }

    // An answer of the server's own, with no body.
    void refuse(std::uint16_t status, HeaderList headers = {}) {
        headers.emplace_back("Content-Length", "0");
        head(status, headers);
    }

    // Ends the answer: the client sees the end of the body, then the
    // connection closes.
    void finish() {
        int fd = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_fd < 0) return;
            fd = m_fd;
            if (m_abandoned || m_failed) fd = -1;
        }
        if (fd >= 0) linger(fd);
        close();
    }

private:
    bool send_all(std::string_view bytes) {
        int fd = -1;
        {
            std::lock_guard lock(m_mutex);
            if (m_abandoned || m_failed || m_fd < 0) return false;
            fd = m_fd;
        }
        while (!bytes.empty()) {
            const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                std::lock_guard lock(m_mutex);
                m_failed = true;
                return false;
            }
            bytes.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    static void linger(int fd) {
        ::shutdown(fd, SHUT_WR);
        const auto deadline = Clock::now() + k_linger;
        char dropped[k_read_chunk];
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return;
            pollfd ready{fd, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return;
            const ssize_t n = ::recv(fd, dropped, sizeof dropped, 0);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return;
        }
    }

    void close() {
        std::lock_guard lock(m_mutex);
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

    std::mutex m_mutex;
    int m_fd;
    bool m_head_sent = false;
    bool m_head_only = false;
    bool m_abandoned = false;
    bool m_failed = false;  // a send failed: the client has gone
};

}  // namespace

struct LoopbackServer::Connection {
    explicit Connection(int socket) : fd(socket), answer(socket) {}
    const int fd;  // valid until answer.finish()
    SocketAnswer answer;
    std::thread thread;
    bool finished = false;  // under the server's lock; the thread then touches nothing more
};

std::string_view to_string(ListenFault fault) {
    switch (fault) {
        case ListenFault::no_random: return "the system's random source gave no secret";
        case ListenFault::no_socket: return "no socket could be opened";
        case ListenFault::cannot_listen: return "cannot listen on 127.0.0.1";
    }
    return "unknown listening fault";
}

std::variant<std::unique_ptr<LoopbackServer>, ListenFault> LoopbackServer::start(LoopbackOptions options) {
    auto secret = random_secret();
    if (!secret) return ListenFault::no_random;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return ListenFault::no_socket;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, k_backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(fd);
        return ListenFault::cannot_listen;
    }
    return std::unique_ptr<LoopbackServer>(new LoopbackServer(fd, ntohs(address.sin_port), std::move(*secret), options));
}

LoopbackServer::LoopbackServer(int listen_fd, std::uint16_t port, std::string secret, LoopbackOptions options)
    : m_listen(listen_fd), m_port(port), m_secret(std::move(secret)), m_options(options) {
    try {
        m_accept = std::thread([this] { accept_loop(); });
    } catch (...) {
        ::close(m_listen);
        throw;
    }
}

LoopbackServer::~LoopbackServer() {
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        for (auto& connection : m_connections) connection.answer.abandon();
    }
    m_stop_requested.notify_all();
    // Wakes the accept call; Linux answers it with EINVAL.
    ::shutdown(m_listen, SHUT_RDWR);
    m_accept.join();
    ::close(m_listen);
    // No connection starts once the accepting thread has ended, and every
    // running one was abandoned: its handler's writes fail from here on.
    for (auto& connection : m_connections) connection.thread.join();
}

bool LoopbackServer::add(std::string scheme, StreamHandler handler) {
    if (!is_scheme_name(scheme) || !handler) return false;
    std::lock_guard lock(m_mutex);
    return m_handlers.emplace(std::move(scheme), std::make_shared<const StreamHandler>(std::move(handler))).second;
}

std::string LoopbackServer::base_url(std::string_view scheme) const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/" + m_secret + "/" + std::string(scheme) + "/";
}

std::shared_ptr<const StreamHandler> LoopbackServer::handler(std::string_view scheme) const {
    std::lock_guard lock(m_mutex);
    const auto it = m_handlers.find(scheme);
    return it == m_handlers.end() ? nullptr : it->second;
}

void LoopbackServer::reap_finished() {
    for (auto it = m_connections.begin(); it != m_connections.end();) {
        if (!it->finished) {
            ++it;
            continue;
        }
        it->thread.join();  // it has nothing left to do but return
        it = m_connections.erase(it);
    }
}

void LoopbackServer::accept_loop() {
    name_this_thread("velora-accept");
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        const int error = errno;
        std::unique_lock lock(m_mutex);
        if (m_stopping) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) {
            if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM)
                m_stop_requested.wait_for(lock, k_accept_backoff, [this] { return m_stopping; });
            continue;
        }
        reap_finished();
        Connection& connection = m_connections.emplace_back(fd);
        try {
            connection.thread = std::thread([this, &connection] { serve(connection); });
        } catch (const std::system_error&) {
            m_connections.pop_back();  // closes the socket: the client sees the connection end unanswered
        }
    }
}

void LoopbackServer::serve(Connection& connection) {
    name_this_thread("velora-stream");
    SocketAnswer& answer = connection.answer;
    std::string head;
    switch (read_head(connection.fd, Clock::now() + m_options.head_timeout, head)) {
        case HeadRead::closed: break;
        case HeadRead::timed_out: answer.refuse(408); break;
        case HeadRead::too_large: answer.refuse(431); break;
        case HeadRead::complete: {
            const auto request = parse_request_head(head);
            if (!request) {
                answer.refuse(400);
                break;
            }
            // Who lacks the secret learns nothing, not even which schemes
            // or methods there are: the same bare 404 for every such path.
            const auto route = split_target(request->target);
            const auto handle = route && same_secret(route->secret, m_secret) ? handler(route->scheme) : nullptr;
            if (!handle) {
                answer.refuse(404);
                break;
            }
            if (request->method != "GET" && request->method != "HEAD") {
                answer.refuse(405, {{"Allow", "GET, HEAD"}});
                break;
            }
            if (request->method == "HEAD") answer.answer_head_only();
            const SchemeRequest scheme_request{request->method,
                                               std::string(route->scheme) + "://localhost/" + std::string(route->rest),
                                               request->headers, {}};
            try {
                (*handle)(scheme_request, answer);
            } catch (...) {
                // A handler's fault ends its own answer, not the program.
            }
            if (!answer.head_sent()) answer.refuse(500);
            break;
        }
    }
    answer.finish();
    std::lock_guard lock(m_mutex);
    connection.finished = true;
}

}  // namespace velora::platform
