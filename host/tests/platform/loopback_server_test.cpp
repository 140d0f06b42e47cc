// The stream schemes' server for real on 127.0.0.1, with real client
// sockets: what a handler sees, what a client without the secret gets, and
// that no answer outlives its client, an abandon or the server.
#include "platform/loopback_server.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using velora::platform::HeaderList;
using velora::platform::LoopbackOptions;
using velora::platform::LoopbackServer;
using velora::platform::SchemeRequest;
using velora::platform::StreamHandler;
using velora::platform::StreamResponder;

namespace {

// Guards against a hang, not a speed check: the limits are minutes.
constexpr auto k_guard = 2min;

// Unwraps the variant that start returns: a ListenFault becomes an exception carrying the fault's
// text, so a test that cannot listen stops at its first line; otherwise the server is moved out to
// the caller.
std::unique_ptr<LoopbackServer> start_server(LoopbackOptions options = {}) {
    auto started = LoopbackServer::start(options);
    if (auto* fault = std::get_if<velora::platform::ListenFault>(&started))
        throw std::runtime_error(std::string(velora::platform::to_string(*fault)));
    return std::move(std::get<std::unique_ptr<LoopbackServer>>(started));
}

// "/<secret>/<scheme>/": the base address less scheme, host and port.
std::string base_path(const LoopbackServer& server, std::string_view scheme) {
    const std::string url = server.base_url(scheme);
    return url.substr(url.find('/', std::string_view("http://").size()));
}

// Any scheme name works here because the secret is the first path segment whatever the scheme. For
// "/abc/x/" the next '/' after index 1 is at 4, so substr(1, 3) gives "abc".
std::string secret_of(const LoopbackServer& server) {
    const std::string path = base_path(server, "x");
    return path.substr(1, path.find('/', 1) - 1);
}

// One client connection to the server on 127.0.0.1; every blocking read
// gives up after the guard time, so a fault fails the test instead of
// hanging it.
class Client {
public:
    // A small receive buffer keeps what the kernel holds for a client that
    // does not read to a few hundred kilobytes.
    explicit Client(std::uint16_t port, int receive_buffer = 0) {
        // SOCK_CLOEXEC keeps the descriptor from passing into any process the test might exec.
        m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (m_fd < 0) throw std::runtime_error("no socket");
        // The buffer size is set before connect, so it is in place when the connection opens; with
        // 0, the kernel's default stays.
        if (receive_buffer > 0) ::setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        // The two-minute guard becomes a 120-second receive timeout; a recv that times out returns
        // -1, which read_some turns into an empty result just like the end of the connection.
        timeval limit{std::chrono::duration_cast<std::chrono::seconds>(k_guard).count(), 0};
        ::setsockopt(m_fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A throwing constructor runs no destructor, so the descriptor is closed here by hand
        // before the throw.
        if (::connect(m_fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(m_fd);
            throw std::runtime_error("cannot connect");
        }
    }
    // Copies are refused because two objects would close the same descriptor, the second possibly
    // one reused by then.
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    ~Client() { close(); }

    // Passes the result of the test support's send_all through; most callers here ignore it and
    // judge by the reply instead.
    bool send(std::string_view bytes) { return velora::test::send_all(m_fd, bytes); }

    // Up to `limit` bytes, at least one unless the connection ended.
    std::string read_some(std::size_t limit = 64 * 1024) {
        // The buffer is sized to the limit first, so recv can write into it directly.
        std::string out(limit, '\0');
        const ssize_t n = ::recv(m_fd, out.data(), out.size(), 0);
        // End of connection (0), an error or the receive timeout (-1) all give an empty string,
        // which the loops below treat as the end.
        out.resize(n > 0 ? static_cast<std::size_t>(n) : 0);
        return out;
    }

    // Everything up to the end of the connection.
    std::string read_all() {
        std::string out;
        // Appends pieces until read_some comes back empty, i.e. until the server closes or the
        // guard time passes with nothing.
        for (std::string piece = read_some(); !piece.empty(); piece = read_some()) out += piece;
        return out;
    }

    // Reads until `marker` has come; what came, or less when the connection
    // ended first.
    std::string read_through(std::string_view marker) {
        std::string out;
        while (out.find(marker) == std::string::npos) {
            // One byte per recv, so nothing past the marker is taken from the socket; the body
            // that follows a head stays there for later reads.
            const std::string piece = read_some(1);
            if (piece.empty()) break;
            out += piece;
        }
        return out;
    }

    // Safe to call twice: the descriptor is set to -1 after closing, so the destructor does
    // nothing after an explicit close. Tests close early to act as a client that leaves.
    void close() {
        if (m_fd >= 0) ::close(m_fd);
        m_fd = -1;
    }

private:
    int m_fd = -1;
};

// A minimal request: request line, a Host header and the empty line. The method parameter lets
// refusal tests send POST, PUT or lower-case methods through the same builder.
std::string get(std::string_view target, std::string_view method = "GET") {
    return std::string(method) + " " + std::string(target) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
}

// One fresh connection per request; read_all returns only once the server closes, which every
// reply here asks for with "Connection: close".
std::string ask(const LoopbackServer& server, std::string_view request) {
    Client client(server.port());
    client.send(request);
    return client.read_all();
}

// A flag a handler raises and the test waits for.
class Signal {
public:
    // The flag is set and waiters notified under the mutex, so a waiter cannot miss a raise that
    // happens between its check and its sleep.
    void raise() {
        std::lock_guard lock(m_mutex);
        m_raised = true;
        m_changed.notify_all();
    }
    // Returns false when the flag is still down after the guard time; tests assert on it, so a
    // stuck handler fails instead of hanging.
    bool wait() {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, k_guard, [this] { return m_raised; });
    }
    // Looks at the flag without waiting, for checks that something has not happened yet.
    [[nodiscard]] bool raised() {
        std::lock_guard lock(m_mutex);
        return m_raised;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_raised = false;
};

// The requests a handler saw.
class Seen {
public:
    // The returned handler holds this object's address and its own copy of body. It records the
    // request under the mutex, then answers 200 with a Content-Length that matches the body, so
    // "ok" gives "Content-Length: 2".
    StreamHandler handler(std::string body = "ok") {
        return [this, body](const SchemeRequest& request, StreamResponder& answer) {
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(request);
            }
            answer.head(200, {{"Content-Length", std::to_string(body.size())}});
            answer.write(body);
        };
    }
    // Returns a copy taken under the lock, so the test can inspect it while handler threads may
    // still append.
    std::vector<SchemeRequest> requests() {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    std::mutex m_mutex;
    std::vector<SchemeRequest> m_requests;
};

// The reply for every request that does not reach a served scheme: status, zero length and close,
// with nothing else.
constexpr std::string_view k_refused_404 = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";

// --- addresses ---------------------------------------------------------------

TEST(LoopbackServer, BaseUrlCarriesTheServersPortAndAFreshUrlSafeSecret) {
    // Two servers in one process, so the checks below can show that each one has its own port and
    // its own secret.
    const auto first = start_server();
    const auto second = start_server();
    for (const auto* server : {first.get(), second.get()}) {
        const std::string secret = secret_of(*server);
        SCOPED_TRACE(server->base_url("velorafilm"));
        EXPECT_EQ(server->base_url("velorafilm"),
                  "http://127.0.0.1:" + std::to_string(server->port()) + "/" + secret + "/velorafilm/");
        // 128 bits at the least: 22 characters of base64's 6 bits each.
        EXPECT_GE(secret.size(), 22U);
        // Only the URL-safe base64 alphabet is allowed, so the secret never needs escaping inside
        // a path.
        EXPECT_EQ(secret.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    EXPECT_NE(secret_of(*first), secret_of(*second));
    EXPECT_NE(first->port(), second->port());
}

TEST(LoopbackServer, AddTakesUriSchemeNamesOnceEach) {
    const auto server = start_server();
    // A handler that does nothing; this test only looks at what add returns.
    const StreamHandler some = [](const SchemeRequest&, StreamResponder&) {};
    struct Row {
        const char* name;
        bool added;
    };
    // The rows follow URI scheme syntax: a letter first, then letters, digits, '+', '-' or '.'.
    // Anything else, an empty name or a name already added is refused.
    const Row rows[] = {
        {"velorafilm", true},
        {"velorafilm", false},  // already served
        {"a+b-c.d9", true},
        {"V", true},
        // not a scheme
        {"", false},
        {"9film", false},
        {"-film", false},
        {"film/x", false},
        {"film film", false},
        {"film%2F", false},
        {"__proto__", false},
    };
    // The rows run in order on one server, so the second "velorafilm" finds the first already
    // added.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(server->add(row.name, some), row.added);
    }
    // A valid name with an empty handler is refused too, so every served scheme has something to
    // call.
    EXPECT_FALSE(server->add("nohandler", StreamHandler{}));
}

// --- what a handler sees -----------------------------------------------------

TEST(LoopbackServer, HandlerSeesTheSchemesOwnFormOfTheRequest) {
    const auto server = start_server();
    Seen film;
    Seen hls;
    // Two schemes on one server, each with its own recorder, so a request routed to the wrong
    // scheme shows as a wrong count.
    ASSERT_TRUE(server->add("velorafilm", film.handler()));
    ASSERT_TRUE(server->add("velorahls", hls.handler()));
    struct Row {
        const char* label;
        const char* scheme;
        const char* method;
        const char* rest;  // the target after the base path
        const char* version;
        const char* uri;
    };
    const Row rows[] = {
        {"a film's address, encoded, with credentials", "velorafilm", "GET",
         "?u=http%3A%2F%2Fuser%3Apass%40films.test%2Fmovie%2Fu%2Fp%2F1.mkv&t=5", "HTTP/1.1",
         "velorafilm://localhost/?u=http%3A%2F%2Fuser%3Apass%40films.test%2Fmovie%2Fu%2Fp%2F1.mkv&t=5"},
        {"the bare base", "velorafilm", "GET", "", "HTTP/1.1", "velorafilm://localhost/"},
        {"a path and a query", "velorafilm", "HEAD", "a/b.ts?x=1&y=%20", "HTTP/1.1", "velorafilm://localhost/a/b.ts?x=1&y=%20"},
        {"dot segments as they came", "velorafilm", "GET", "../velorahls/x", "HTTP/1.1", "velorafilm://localhost/../velorahls/x"},
        {"HTTP/1.0", "velorafilm", "GET", "old", "HTTP/1.0", "velorafilm://localhost/old"},
        {"the other scheme", "velorahls", "GET", "index.m3u8", "HTTP/1.1", "velorahls://localhost/index.m3u8"},
    };
    // What the handler should see: names as sent ("user-AGENT" keeps its case), values without the
    // spaces and tabs around them (" \t WebKit \t" becomes "WebKit"), an empty value kept, and
    // only the first colon splitting ("X-Colon:a:b" gives the value "a:b").
    const HeaderList sent = {
        {"Host", "127.0.0.1"}, {"Range", "bytes=0-"}, {"user-AGENT", "WebKit"}, {"X-Empty", ""}, {"X-Colon", "a:b"}};
    std::size_t film_count = 0;
    std::size_t hls_count = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The target is the scheme's base path followed by the row's rest, sent with the headers
        // in the exact raw form that `sent` describes after parsing.
        const std::string request = std::string(row.method) + " " + base_path(*server, row.scheme) + row.rest + " " +
                                    row.version +
                                    "\r\nHost: 127.0.0.1\r\nRange: bytes=0-\r\nuser-AGENT: \t WebKit \t\r\nX-Empty:\r\n"
                                    "X-Colon:a:b\r\n\r\n";
        const std::string reply = ask(*server, request);
        EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply;
        // Picks the recorder and its running count by scheme; each row must add exactly one
        // request to the right recorder.
        Seen& seen = std::string_view(row.scheme) == "velorafilm" ? film : hls;
        std::size_t& count = &seen == &film ? film_count : hls_count;
        const auto requests = seen.requests();
        // The count grows by one per row of that scheme, so a request recorded twice or sent to
        // the other scheme fails here.
        ASSERT_EQ(requests.size(), ++count);
        const SchemeRequest& got = requests.back();
        EXPECT_EQ(got.method, row.method);
        // The URI is rebuilt as "<scheme>://localhost/" plus the rest as it came, percent escapes
        // and dot segments untouched.
        EXPECT_EQ(got.uri, row.uri);
        EXPECT_EQ(got.headers, sent);
        EXPECT_EQ(got.body, "");
    }
}

TEST(LoopbackServer, ReadsAHeadThatComesInPieces) {
    const auto server = start_server();
    Seen seen;
    ASSERT_TRUE(server->add("velorafilm", seen.handler()));
    // One request for every row, cut differently each time; its end is "\r\n\r\n", which the cut
    // positions below count back from.
    const std::string request = get(base_path(*server, "velorafilm") + "piece?u=1");
    struct Row {
        const char* label;
        std::vector<std::size_t> cuts;  // where the request is cut between sends
    };
    const Row rows[] = {
        {"a byte at a time", {}},
        {"cut after the first CR of the empty line", {request.size() - 3}},
        {"cut after the first CRLF of the empty line", {request.size() - 2}},
        {"cut before the last LF", {request.size() - 1}},
        {"cut inside the request line", {5}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::vector<std::size_t> cuts = row.cuts;
        // An empty cut list means every position from 1 to size-1, so each byte goes in a send of
        // its own.
        if (cuts.empty())
            for (std::size_t at = 1; at < request.size(); ++at) cuts.push_back(at);
        Client client(server->port());
        std::size_t from = 0;
        for (const std::size_t cut : cuts) {
            // Sends the bytes from the previous cut up to this one; the last send below carries
            // the rest.
            client.send(std::string_view(request).substr(from, cut - from));
            from = cut;
            std::this_thread::sleep_for(1ms);  // most pieces then arrive apart
        }
        client.send(std::string_view(request).substr(from));
        // The server adds "Connection: close" after the handler's Content-Length; "ok" is the
        // recorder's default body.
        EXPECT_EQ(client.read_all(), "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok");
    }
    const auto requests = seen.requests();
    // Exactly one request per row: no way of splitting made the server lose the request or read it
    // twice.
    ASSERT_EQ(requests.size(), std::size(rows));
    for (const auto& got : requests) EXPECT_EQ(got.uri, "velorafilm://localhost/piece?u=1");
}

// --- refusals ----------------------------------------------------------------

TEST(LoopbackServer, RefusesWithABareStatusAndNeverCallsTheHandler) {
    const auto server = start_server();
    Seen seen;
    ASSERT_TRUE(server->add("velorafilm", seen.handler()));
    const std::string secret = secret_of(*server);
    std::string other = secret;
    // A secret of the same length that differs only in its first character.
    other.front() = other.front() == 'A' ? 'B' : 'A';
    // The secret as a path prefix, "/<secret>", without a trailing slash.
    const std::string s = "/" + secret;
    const std::string refused_405 =
        "HTTP/1.1 405 Method Not Allowed\r\nAllow: GET, HEAD\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    const std::string refused_400 = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    struct Row {
        std::string label;
        std::string request;
        std::string reply;
    };
    // The rows show the order of the checks: without the right secret even a POST gets 404, not
    // 405; the method is judged only once secret and scheme match.
    const Row rows[] = {
        // without the secret
        {"another secret of the same length", get("/" + other + "/velorafilm/"), std::string(k_refused_404)},
        {"the secret less its last character", get(s.substr(0, s.size() - 1) + "/velorafilm/"), std::string(k_refused_404)},
        {"the secret and one character more", get(s + "A/velorafilm/"), std::string(k_refused_404)},
        {"no secret", get("/velorafilm/"), std::string(k_refused_404)},
        {"the root", get("/"), std::string(k_refused_404)},
        {"a POST without the secret", get("/" + other + "/velorafilm/", "POST"), std::string(k_refused_404)},
        // the secret, but no scheme served there
        {"a scheme not served", get(s + "/velorahls/"), std::string(k_refused_404)},
        {"the scheme in capitals", get(s + "/VELORAFILM/"), std::string(k_refused_404)},
        {"the scheme without its slash", get(s + "/velorafilm"), std::string(k_refused_404)},
        {"the scheme and a query without its slash", get(s + "/velorafilm?u=x"), std::string(k_refused_404)},
        {"the secret alone", get(s + "/"), std::string(k_refused_404)},
        {"the secret without its slash", get(s), std::string(k_refused_404)},
        {"an encoded slash after the secret", get(s + "%2Fvelorafilm/"), std::string(k_refused_404)},
        {"an empty segment before the secret", get("/" + s + "/velorafilm/"), std::string(k_refused_404)},
        // methods other than GET and HEAD
        {"POST", get(s + "/velorafilm/", "POST"), refused_405},
        {"PUT", get(s + "/velorafilm/x", "PUT"), refused_405},
        {"OPTIONS", get(s + "/velorafilm/", "OPTIONS"), refused_405},
        {"a lower-case get", get(s + "/velorafilm/", "get"), refused_405},
        // the refusal reaches the client although it sent a body nobody reads
        {"POST with a body", "POST " + s + "/velorafilm/ HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", refused_405},
        // malformed heads
        {"no version", "GET " + s + "/velorafilm/\r\n\r\n", refused_400},
        {"HTTP/2.0", "GET " + s + "/velorafilm/ HTTP/2.0\r\n\r\n", refused_400},
        {"an absolute target", "GET http://127.0.0.1" + s + "/velorafilm/ HTTP/1.1\r\n\r\n", refused_400},
        {"a header without a colon", "GET " + s + "/velorafilm/ HTTP/1.1\r\nHost\r\n\r\n", refused_400},
        {"a blank before a colon", "GET " + s + "/velorafilm/ HTTP/1.1\r\nHost : h\r\n\r\n", refused_400},
        {"a folded header", "GET " + s + "/velorafilm/ HTTP/1.1\r\nA: 1\r\n 2\r\n\r\n", refused_400},
        {"a bare LF", "GET " + s + "/velorafilm/ HTTP/1.1\nHost: h\r\n\r\n", refused_400},
        {"binary noise", std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15), refused_400},
        // the head's size: 16 KiB with its empty line is read, a byte more is not
        {"a head of exactly 16 KiB", "", ""},
        {"a head a byte over 16 KiB", "", "HTTP/1.1 431 Request Header Fields Too Large\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        std::string request = row.request;
        std::string expected = row.reply;
        // Rows with an empty request stand for the two head-size cases, whose requests depend on
        // the server's limit.
        if (request.empty()) {
            // A padding header brings the head to its size; the exact one is
            // read and routed (POST, so it is refused before the handler).
            const bool over = row.reply.starts_with("HTTP/1.1 431");
            const std::string start = "POST " + s + "/velorafilm/ HTTP/1.1\r\nX-Pad: ";
            // The 4 is the padding header's CRLF plus the empty line's CRLF. The start, pad and
            // those 4 add up to k_max_request_head, one more for the over-size row.
            const std::size_t pad = velora::platform::k_max_request_head - start.size() - 4 + (over ? 1 : 0);
            request = start + std::string(pad, 'p') + "\r\n\r\n";
            ASSERT_EQ(request.size(), velora::platform::k_max_request_head + (over ? 1 : 0));
            // The head of exactly the limit is read and routed; being a POST, it gets 405 and
            // never reaches the handler.
            if (!over) expected = refused_405;
        }
        EXPECT_EQ(ask(*server, request), expected);
    }
    // No row, refused or malformed, reached the handler.
    EXPECT_TRUE(seen.requests().empty());
}

TEST(LoopbackServer, AClientThatSendsNoWholeHeadGetsATimeout) {
    // A short head timeout, so each row waits a fraction of a second rather than the default.
    const auto server = start_server(LoopbackOptions{.head_timeout = 200ms});
    Seen seen;
    ASSERT_TRUE(server->add("velorafilm", seen.handler()));
    struct Row {
        const char* label;
        std::string sent;
    };
    const Row rows[] = {
        {"nothing", ""},
        {"half a request line", "GET /x HT"},
        {"a head without its empty line", get(base_path(*server, "velorafilm")).substr(0, 20)},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        Client client(server->port());
        client.send(row.sent);
        // The server answers 408 once the head timeout passes and then closes, which ends
        // read_all.
        EXPECT_EQ(client.read_all(), "HTTP/1.1 408 Request Timeout\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    }
    EXPECT_TRUE(seen.requests().empty());
}

// --- answers -----------------------------------------------------------------

TEST(LoopbackServer, AnswersAsTheHandlerWrites) {
    const auto server = start_server();
    // What the handler of the row under test does; the results of its calls.
    std::function<std::vector<bool>(StreamResponder&)> act;
    std::vector<bool> results;
    std::mutex mutex;
    // The action is copied under the lock and run without it, so a write that blocks does not hold
    // the lock; the results are stored under the lock afterwards.
    ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest&, StreamResponder& answer) {
        std::unique_lock lock(mutex);
        const auto run = act;
        lock.unlock();
        auto got = run(answer);
        lock.lock();
        results = std::move(got);
    }));
    struct Row {
        const char* label;
        const char* method;
        std::function<std::vector<bool>(StreamResponder&)> act;
        std::vector<bool> results;
        const char* reply;
    };
    const Row rows[] = {
        {"a body without a length ends at the close", "GET",
         [](StreamResponder& a) {
             // Without a Content-Length the body runs until the close; an empty write still
             // returns true.
             return std::vector<bool>{a.head(200, {{"Content-Type", "video/mp2t"}}), a.write("abc"), a.write(""), a.write("def")};
         },
         {true, true, true, true}, "HTTP/1.1 200 OK\r\nContent-Type: video/mp2t\r\nConnection: close\r\n\r\nabcdef"},
        {"a range", "GET",
         [](StreamResponder& a) {
             return std::vector<bool>{a.head(206, {{"Content-Range", "bytes 2-3/10"}, {"Content-Length", "2"}}), a.write("cd")};
         },
         {true, true}, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 2-3/10\r\nContent-Length: 2\r\nConnection: close\r\n\r\ncd"},
        {"HEAD: the head alone, although the handler writes", "HEAD",
         [](StreamResponder& a) {
             // On HEAD the writes still return true, but no body bytes go out.
             return std::vector<bool>{a.head(200, {{"Content-Length", "6"}}), a.write("abcdef")};
         },
         {true, true}, "HTTP/1.1 200 OK\r\nContent-Length: 6\r\nConnection: close\r\n\r\n"},
        {"no head: 500", "GET", [](StreamResponder&) { return std::vector<bool>{}; }, {},
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"no head on HEAD: 500", "HEAD", [](StreamResponder&) { return std::vector<bool>{}; }, {},
         "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"a write before the head and a second head fail", "GET",
         [](StreamResponder& a) {
             // A write before any head fails, the first head succeeds, a second head fails, and
             // writes after the head succeed.
             return std::vector<bool>{a.write("x"), a.head(200, {}), a.head(404, {}), a.write("y")};
         },
         {false, true, false, true}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\ny"},
        {"the handler's connection header gives way to close", "GET",
         [](StreamResponder& a) {
             // The handler's Connection header is dropped and the server's own close comes last,
             // after the other headers.
             return std::vector<bool>{a.head(200, {{"Connection", "keep-alive"}, {"X-A", "1"}})};
         },
         {true}, "HTTP/1.1 200 OK\r\nX-A: 1\r\nConnection: close\r\n\r\n"},
    };
    const std::string target = base_path(*server, "velorafilm") + "film?u=x";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        {
            std::lock_guard lock(mutex);
            act = row.act;
        }
        // ask returns only after the server closed the connection, which happens once the handler
        // has returned.
        EXPECT_EQ(ask(*server, get(target, row.method)), row.reply);
        // The connection closes when the handler has returned, so its
        // results are in.
        std::lock_guard lock(mutex);
        EXPECT_EQ(results, row.results);
    }
}

TEST(LoopbackServer, AHandlerThatThrowsGetsA500AndTheServerGoesOn) {
    const auto server = start_server();
    // Throws for a URI ending in "throw" and answers normally otherwise, so the second request
    // checks the server still serves after a handler fault.
    ASSERT_TRUE(server->add("velorafilm", [](const SchemeRequest& request, StreamResponder& answer) {
        if (request.uri.ends_with("throw")) throw std::runtime_error("upstream parser fault");
        answer.head(200, {});
        answer.write("fine");
    }));
    const std::string base = base_path(*server, "velorafilm");
    EXPECT_EQ(ask(*server, get(base + "throw")),
              "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(ask(*server, get(base + "ok")), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nfine");
}

// --- clients that stop, go, or never read ------------------------------------

// A byte pattern that does not repeat at the chunk size: a chunk lost,
// doubled or reordered shows.
char film_byte(std::uint64_t at) { return static_cast<char>((at * 31 + (at >> 13)) & 0xff); }

TEST(LoopbackServer, ALargeBodyToAReaderThatStopsMidwayEndsItsHandler) {
    // A 64 MiB body in 64 KiB chunks; the client reads only 6 MiB, far less than the body, before
    // it leaves.
    constexpr std::uint64_t k_size = 64ULL << 20;
    constexpr std::size_t k_chunk = 64 * 1024;
    constexpr std::size_t k_read_before_leaving = 6U << 20;
    const auto server = start_server();
    std::atomic<std::uint64_t> written{0};
    // Starts true, so the expectation below holds only if a write really failed.
    std::atomic<bool> last_write{true};
    Signal ended;
    ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest&, StreamResponder& answer) {
        answer.head(200, {{"Content-Length", std::to_string(k_size)}});
        std::string chunk(k_chunk, '\0');
        for (std::uint64_t at = 0; at < k_size; at += k_chunk) {
            for (std::size_t i = 0; i < k_chunk; ++i) chunk[i] = film_byte(at + i);
            // Each chunk is filled from its absolute offset; a failed write means the client is
            // gone, so the loop stops there.
            if (!answer.write(chunk)) {
                last_write = false;
                break;
            }
            written = at + k_chunk;
        }
        ended.raise();
    }));

    // The small receive buffer bounds what the kernel holds for the client, so the handler's
    // writes must wait on the client's reading.
    Client client(server->port(), 64 * 1024);
    client.send(get(base_path(*server, "velorafilm") + "?u=film"));
    std::string head = client.read_through("\r\n\r\n");
    ASSERT_TRUE(head.starts_with("HTTP/1.1 200 OK\r\n")) << head;
    const std::string body_start = head.substr(head.find("\r\n\r\n") + 4);
    // read_through stopped right after the empty line, so no body byte was taken with the head.
    ASSERT_TRUE(body_start.empty());
    // Slowly, in small reads with pauses, as a paused player drains its
    // buffer; the bytes come in order.
    std::uint64_t got = 0;
    bool in_order = true;
    while (got < k_read_before_leaving) {
        const std::string piece = client.read_some(8 * 1024);
        ASSERT_FALSE(piece.empty()) << "the body ended at " << got;
        for (char c : piece) {
            if (c != film_byte(got)) in_order = false;
            ++got;
        }
        // Pauses when a read crosses a 256 KiB boundary: after a piece of 8192 bytes that brings
        // got to 262144 + 100, the remainder 100 is less than 8192, so it sleeps, about 24 times
        // in 6 MiB.
        if (got % (256 * 1024) < piece.size()) std::this_thread::sleep_for(2ms);
    }
    EXPECT_TRUE(in_order);
    // Closes with body bytes still on the way; the handler's next writes must fail.
    client.close();

    ASSERT_TRUE(ended.wait()) << "the handler still writes to a client that has gone";
    EXPECT_FALSE(last_write);
    EXPECT_LT(written.load(), k_size);
}

TEST(LoopbackServer, GoneTurnsTrueOnceTheClientCloses) {
    const auto server = start_server();
    // Each starts at the opposite of what is expected, so a handler that never reaches the
    // assignments fails the checks.
    std::atomic<bool> gone_at_first{true};
    std::atomic<bool> gone_at_last{false};
    std::atomic<bool> write_after{true};
    Signal asked;
    Signal ended;
    ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest&, StreamResponder& answer) {
        answer.head(200, {});
        gone_at_first = answer.gone();
        asked.raise();
        // Waits on something else (an upstream server), asking now and
        // then whether its client still wants the answer.
        const auto give_up = std::chrono::steady_clock::now() + k_guard;
        while (!answer.gone() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
        gone_at_last = answer.gone();
        write_after = answer.write("late");
        ended.raise();
    }));
    Client client(server->port());
    client.send(get(base_path(*server, "velorafilm")));
    // The head is sent before the handler raises asked, so it can be read first.
    ASSERT_EQ(client.read_through("\r\n\r\n"), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n");
    // Asked while the client is there.
    ASSERT_TRUE(asked.wait());
    EXPECT_FALSE(gone_at_first);
    client.close();
    ASSERT_TRUE(ended.wait());
    EXPECT_TRUE(gone_at_last);
    EXPECT_FALSE(write_after);
}

TEST(LoopbackServer, AbandonFromAnotherThreadUnblocksAWriteToAClientThatNeverReads) {
    const auto server = start_server();
    std::mutex mutex;
    // The responder's address, published under the mutex and cleared before the handler returns,
    // so the abandoning thread uses it only while the handler still runs.
    StreamResponder* held = nullptr;
    std::atomic<std::uint64_t> written{0};
    std::atomic<bool> blocked_write{true};
    std::atomic<bool> write_after{true};
    std::atomic<bool> gone_after{false};
    Signal published;
    Signal ended;
    ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest&, StreamResponder& answer) {
        answer.head(200, {});
        {
            std::lock_guard lock(mutex);
            held = &answer;
        }
        published.raise();
        const std::string chunk(64 * 1024, 'f');
        // Far more than any socket buffer holds: the writes block until the
        // answer is abandoned.
        while ((blocked_write = answer.write(chunk))) written += chunk.size();
        write_after = answer.write(chunk);
        gone_after = answer.gone();
        {
            std::lock_guard lock(mutex);
            held = nullptr;
        }
        ended.raise();
    }));
    Client client(server->port(), 64 * 1024);
    client.send(get(base_path(*server, "velorafilm")));
    ASSERT_TRUE(published.wait());
    // Until the writes stall: the buffers are full and one write waits.
    for (int still = 0; still < 10;) {
        const auto before = written.load();
        std::this_thread::sleep_for(20ms);
        still = written.load() == before ? still + 1 : 0;
    }
    // The handler must still be stuck in its write before the abandon.
    EXPECT_FALSE(ended.raised());
    // The abandon comes from a thread other than the handler's; that thread is blocked in write
    // meanwhile.
    std::thread([&] {
        std::lock_guard lock(mutex);
        if (held != nullptr) held->abandon();
    }).join();
    const bool unblocked = ended.wait();
    // Closing the client makes the stuck write fail, so the handler returns before the server is
    // destroyed.
    if (!unblocked) client.close();  // lets the test end
    ASSERT_TRUE(unblocked);
    EXPECT_FALSE(blocked_write);
    EXPECT_FALSE(write_after);
    EXPECT_TRUE(gone_after);
}

TEST(LoopbackServer, EachRequestHasAThreadOfItsOwn) {
    const auto server = start_server();
    Signal held_started;
    Signal release;
    ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest& request, StreamResponder& answer) {
        // The "hold" request keeps its handler waiting until the test releases it, at most the
        // guard time.
        if (request.uri.ends_with("hold")) {
            held_started.raise();
            release.wait();
        }
        answer.head(200, {});
        // Writes the last path segment, so each reply shows which request it answers.
        answer.write(request.uri.substr(request.uri.rfind('/') + 1));
    }));
    const std::string base = base_path(*server, "velorafilm");
    Client held(server->port());
    held.send(get(base + "hold"));
    ASSERT_TRUE(held_started.wait());
    // Answered while the first handler still waits.
    EXPECT_EQ(ask(*server, get(base + "quick")), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nquick");
    release.raise();
    // The held request is still answered in full after its release.
    EXPECT_EQ(held.read_all(), "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nhold");
}

TEST(LoopbackServer, DestroyingTheServerEndsEveryRunningAnswerAndWaitsForItsHandler) {
    struct Row {
        const char* label;
        // What the handler waits on; it must return once the server abandons it.
        std::function<void(StreamResponder&)> wait;
        bool handler_runs;
    };
    const Row rows[] = {
        {"a handler blocked writing to a client that never reads",
         [](StreamResponder& a) {
             const std::string chunk(64 * 1024, 'f');
             while (a.write(chunk)) {
             }
         },
         true},
        {"a handler waiting for its client to go",
         [](StreamResponder& a) {
             const auto give_up = std::chrono::steady_clock::now() + k_guard;
             while (!a.gone() && std::chrono::steady_clock::now() < give_up) std::this_thread::sleep_for(5ms);
         },
         true},
        {"a client that has sent nothing yet", nullptr, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // A fresh server for each row, since each row ends by destroying it.
        auto server = start_server();
        Signal started;
        std::atomic<bool> returned{false};
        ASSERT_TRUE(server->add("velorafilm", [&](const SchemeRequest&, StreamResponder& answer) {
            answer.head(200, {});
            started.raise();
            row.wait(answer);
            returned = true;
        }));
        // In the last row the client connects but sends nothing, so the server holds only a
        // connection waiting for a head.
        Client client(server->port(), 64 * 1024);
        if (row.handler_runs) {
            client.send(get(base_path(*server, "velorafilm")));
            ASSERT_TRUE(started.wait());
        }
        // The destructor must abandon each running answer and wait for its handler, since
        // `returned` is checked right after it returns.
        server.reset();
        EXPECT_EQ(returned.load(), row.handler_runs);
        // The connection has ended; whatever had come before is read first.
        std::string rest;
        // The server has closed the connection, so this loop ends once the bytes already sent are
        // read.
        for (std::string piece = client.read_some(); !piece.empty(); piece = client.read_some()) rest += piece;
        // A handler that ran had sent its head before the end; a client that never sent a request
        // gets nothing at all.
        EXPECT_TRUE(row.handler_runs ? rest.starts_with("HTTP/1.1 200 OK\r\n") : rest.empty()) << rest.substr(0, 64);
    }
}

}  // namespace
