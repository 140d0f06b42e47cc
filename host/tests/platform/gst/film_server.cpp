#include "platform/gst/film_server.hpp"
#include "test_support.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string_view>

namespace velora::test {
namespace {

// Unheld bodies go out this many bytes per send, with one pacing pause after each.
constexpr std::uint64_t k_chunk = 16 * 1024;
constexpr std::uint64_t k_packet = 188;
// How often a held answer sends its packet: well inside any client's idle
// timeout (souphttpsrc's is 15 s).
constexpr std::int64_t k_trickle_us = 250'000;

// Plain ASCII folding, with no locale, which is enough for header names and the word "close".
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

// HTTP header names match in any case, so "range" and "RANGE" both count.
bool same_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lower(x) == lower(y); });
}

struct Request {
    std::string method;
    std::string range;  // "" without one
    bool close = false;
};

// The head ends with the last header line's CRLF, so each line starts two bytes past a CRLF, and
// the loop stops once that CRLF is the last two bytes.
Request parse(std::string_view head) {
    Request request;
    request.method = std::string(head.substr(0, head.find(' ')));
    std::size_t at = head.find("\r\n");
    while (at != std::string_view::npos && at + 2 < head.size()) {
        at += 2;
        const std::size_t end = head.find("\r\n", at);
        const std::string_view line = head.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        const std::size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
            // Only leading spaces are trimmed from a value.
            std::string_view value = line.substr(colon + 1);
            while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            const std::string_view name = line.substr(0, colon);
            // When Range appears twice, the later one wins.
            if (same_name(name, "Range")) request.range = std::string(value);
            if (same_name(name, "Connection") && same_name(value, "close")) request.close = true;
        }
        at = end;
    }
    return request;
}

// The first byte of "bytes=N-" or "bytes=N-M", and the last when given.
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
};

// "bytes=100-199" gives first 100 and last 199; "bytes=100-" gives no last; a suffix form such as
// "bytes=-500", a missing dash or a non-number gives nullopt.
std::optional<ByteRange> parse_range(std::string_view range) {
    constexpr std::string_view unit = "bytes=";
    if (!range.starts_with(unit)) return std::nullopt;
    range.remove_prefix(unit.size());
    const std::size_t dash = range.find('-');
    if (dash == 0 || dash == std::string_view::npos) return std::nullopt;
    ByteRange out;
    try {
        out.first = std::stoull(std::string(range.substr(0, dash)));
        if (dash + 1 < range.size()) out.last = std::stoull(std::string(range.substr(dash + 1)));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return out;
}

}  // namespace

// The whole file is read into m_body up front, and a file that cannot be read throws before any
// socket exists.
FilmServer::FilmServer(const std::filesystem::path& film, Options options) : m_options(options) {
    std::ifstream in(film, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("cannot read " + film.string());
    m_body.resize(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    if (!in.read(m_body.data(), static_cast<std::streamsize>(m_body.size()))) throw std::runtime_error("cannot read " + film.string());

    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) throw std::runtime_error("no socket");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 lets the kernel pick a free port, which getsockname then reads back into m_port.
    address.sin_port = 0;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(m_listen, 16) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listen);
        throw std::runtime_error("cannot listen on 127.0.0.1");
    }
    m_port = ntohs(address.sin_port);
    // The thread starts last, once m_port and m_body are ready for it.
    m_accept = std::thread([this] { accept_loop(); });
}

// Shutting each client down makes a worker blocked in recv or send return, notify_all ends any
// pause, and shutting the listener makes accept fail, so accept_loop then sees m_stop.
FilmServer::~FilmServer() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_stop = true;
        for (int fd : m_clients) ::shutdown(fd, SHUT_RDWR);
    }
    m_woken.notify_all();
    ::shutdown(m_listen, SHUT_RDWR);
    m_accept.join();
    ::close(m_listen);
    // No worker starts once the accepting thread has ended.
    for (auto& worker : m_workers) worker.join();
}

// The path is fixed, and serve answers with the same body whatever path it is asked for.
std::string FilmServer::uri() const {
    return "http://127.0.0.1:" + std::to_string(m_port) + "/film.ts";
}

// A copy with one entry per request head, in arrival order, including HEAD requests.
std::vector<std::string> FilmServer::ranges() const {
    std::lock_guard<std::mutex> hold(m_mutex);
    return m_ranges;
}

void FilmServer::release() {
    {
        std::lock_guard<std::mutex> hold(m_mutex);
        m_held = false;
    }
    m_woken.notify_all();
}

// The lock is held from the m_stop check until the fd is recorded, so the destructor either shuts
// that fd down or the loop closes it itself.
void FilmServer::accept_loop() {
    for (;;) {
        const int fd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard<std::mutex> hold(m_mutex);
        if (m_stop) {
            if (fd >= 0) ::close(fd);
            return;
        }
        if (fd < 0) continue;
        m_clients.push_back(fd);
        m_workers.emplace_back([this, fd] { serve(fd); });
    }
}

// Only m_stop ends the wait early; release's notify does not, so a trickle resumes within 250 ms
// of release.
void FilmServer::pause(std::int64_t us) {
    std::unique_lock<std::mutex> hold(m_mutex);
    m_woken.wait_for(hold, std::chrono::microseconds(us), [this] { return m_stop; });
}

// Only an answer that starts at byte 0 is ever held, so range requests always run at the plain
// pace.
bool FilmServer::send_body(int fd, std::uint64_t from, std::uint64_t to) {
    const bool from_start = from == 0;
    for (std::uint64_t at = from; at < to;) {
        bool held = false;
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            if (m_stop) return false;
            // With hold_at 3,000,000 and a pace of 1,000,000, 16 KiB chunks go out every 16,384
            // µs; at the hold, 188 bytes go out each 250 ms, some 750 B/s.
            held = from_start && m_options.hold_at > 0 && at >= m_options.hold_at && m_held;
        }
        if (held) {
            if (!send_all(fd, std::string_view(m_body).substr(at, std::min(k_packet, to - at)))) return false;
            at += std::min(k_packet, to - at);
            pause(k_trickle_us);
            continue;
        }
        std::uint64_t chunk = std::min(k_chunk, to - at);
        // The last chunk before the hold is cut so that it ends exactly at hold_at.
        if (from_start && m_options.hold_at > at) chunk = std::min(chunk, m_options.hold_at - at);
        if (!send_all(fd, std::string_view(m_body).substr(at, chunk))) return false;
        at += chunk;
        if (m_options.bytes_per_second > 0) pause(static_cast<std::int64_t>(chunk * 1'000'000 / m_options.bytes_per_second));
    }
    return true;
}

void FilmServer::serve(int fd) {
    std::string pending;
    char buffer[4096];
    for (bool open = true; open;) {
        std::size_t end = pending.find("\r\n\r\n");
        while (end == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) break;
            pending.append(buffer, static_cast<std::size_t>(n));
            end = pending.find("\r\n\r\n");
        }
        // The peer closed or failed before a whole head arrived.
        if (end == std::string::npos) break;
        // Pipelined bytes after the blank line stay in pending for the next round.
        const Request request = parse(std::string_view(pending).substr(0, end + 2));
        pending.erase(0, end + 4);
        {
            std::lock_guard<std::mutex> hold(m_mutex);
            m_ranges.push_back(request.range);
        }

        const std::uint64_t size = m_body.size();
        std::uint64_t from = 0;
        std::uint64_t to = size;
        std::string head;
        // Without ranges, any Range header is ignored and the connection closes after the body.
        if (!m_options.ranges) {
            // Python's http.server: HTTP/1.0, the whole file, no word on ranges.
            head = "HTTP/1.0 200 OK\r\nServer: SimpleHTTP/0.6 Python/3.11\r\nContent-type: video/mp2t\r\n" +
                   std::string(m_options.says_none ? "Accept-Ranges: none\r\n" : "") + "Content-Length: " + std::to_string(size) +
                   "\r\n\r\n";
            open = false;
        } else if (const auto range = request.range.empty() ? std::nullopt : parse_range(request.range)) {
            // The 416 sends no body but leaves the connection open.
            if (range->first >= size) {
                head = "HTTP/1.1 416 Range Not Satisfiable\r\nContent-Range: bytes */" + std::to_string(size) +
                       "\r\nContent-Length: 0\r\n\r\n";
                from = to = 0;
            } else {
                from = range->first;
                // With size 1000, "bytes=900-5000" gives to 1000 and a Content-Range of
                // 900-999/1000.
                to = std::min(size, range->last.value_or(size - 1) + 1);
                head = "HTTP/1.1 206 Partial Content\r\nContent-Type: video/mp2t\r\nAccept-Ranges: bytes\r\nContent-Range: bytes " +
                       std::to_string(from) + "-" + std::to_string(to - 1) + "/" + std::to_string(size) +
                       "\r\nContent-Length: " + std::to_string(to - from) + "\r\n\r\n";
            }
        } else {
            // A Range header that cannot be parsed lands here too and gets the whole file.
            head = "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nAccept-Ranges: bytes\r\nContent-Length: " + std::to_string(size) +
                   "\r\n\r\n";
        }
        if (request.close) open = false;
        if (!send_all(fd, head)) break;
        if (request.method != "HEAD" && !send_body(fd, from, to)) break;
    }
    // The fd leaves m_clients under the lock before it is closed, so the destructor never shuts
    // down a closed descriptor number.
    std::lock_guard<std::mutex> hold(m_mutex);
    m_clients.erase(std::remove(m_clients.begin(), m_clients.end(), fd), m_clients.end());
    ::close(fd);
}

}  // namespace velora::test
