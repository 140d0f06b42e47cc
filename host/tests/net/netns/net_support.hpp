#pragma once
// Shared pieces of the network suite: the namespace's hosts file, canary
// listeners on loopback, resolvers to inject, and small helpers.
#include "base/diagnostic_log.hpp"
#include "http_fixture.hpp"
#include "net/guarded_fetch.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace velora::test {

// The documentation addresses put on `lo` stand in for public servers.
inline constexpr const char* k_origin = "203.0.113.10";
inline constexpr const char* k_other = "203.0.113.20";
inline constexpr const char* k_proxy = "198.51.100.20";
inline constexpr const char* k_origin6 = "2001:db8::10";

// /etc/hosts inside the namespace. The rebind names stand for a DNS answer
// that changed to an internal address after the guard looked.
inline constexpr const char* k_hosts_file =
    "127.0.0.1 localhost\n"
    "::1 localhost ip6-localhost\n"
    "127.0.0.1 rebind.velora.test\n"
    "::1 rebind6.velora.test\n"
    "203.0.113.10 origin.velora.test\n"
    "203.0.113.20 other.velora.test\n"
    "203.0.113.10 pinned.velora.test\n"
    "203.0.113.10 sysname.velora.test\n"
    "203.0.113.10 oversize.velora.test\n"
    "203.0.113.10 fullsize.velora.test\n"
    "203.0.113.20 split.velora.test\n"
    "127.0.0.1 split.velora.test\n";

// A gate a fixture's handler waits at until the test opens it; minutes at
// most, so a test that fails early never hangs its fixture.
class Latch {
public:
    void wait() {
        std::unique_lock l(m_mutex);
        m_cv.wait_for(l, std::chrono::minutes(2), [this] { return m_open; });
    }
    void open() {
        std::lock_guard l(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Opens the latch when the test leaves its scope, before the fixture that
// waits on it is taken down.
class OpenOnExit {
public:
    explicit OpenOnExit(Latch& latch) : m_latch(latch) {}
    OpenOnExit(const OpenOnExit&) = delete;
    OpenOnExit& operator=(const OpenOnExit&) = delete;
    ~OpenOnExit() { m_latch.open(); }

private:
    Latch& m_latch;
};

inline HttpReply text_reply(int status, std::string body) {
    HttpReply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

inline HttpReply redirect_reply(int status, std::string location) {
    HttpReply r;
    r.status = status;
    r.headers.emplace_back("Location", std::move(location));
    r.body = "moved";
    return r;
}

// Answers /hop/N with a redirect to /hop/N+1 until `redirects` are sent.
inline HttpFixture::Handler chain(int redirects) {
    return [redirects](const HttpRequest& r) {
        const int n = std::stoi(r.target.substr(r.target.rfind('/') + 1));
        if (n < redirects) return redirect_reply(302, "/hop/" + std::to_string(n + 1));
        return text_reply(200, "end " + std::to_string(n));
    };
}

// Listeners on the loopback ports a refused request would reach; each one
// must end a refusal test without a single connection.
class Canaries {
public:
    Canaries() {
        const auto answer = [](const HttpRequest&) { return text_reply(200, "canary"); };
        for (auto [addr, port] : std::vector<std::pair<const char*, int>>{
                 {"127.0.0.1", 80}, {"127.0.0.1", 8080}, {"127.0.0.1", 3128}, {"::1", 80}, {"::1", 8080}})
            m_listeners.push_back(std::make_unique<HttpFixture>(addr, port, answer));
    }
    [[nodiscard]] int connections() const {
        int n = 0;
        for (const auto& l : m_listeners) n += l->connections();
        return n;
    }

private:
    std::vector<std::unique_ptr<HttpFixture>> m_listeners;
};

// Neither resolver answers: the HTTP client resolves the name itself (from
// the namespace's /etc/hosts) when it connects.
inline FetchResolvers unanswered_resolvers() {
    return FetchResolvers{[](std::string_view) { return std::optional<std::vector<Ipv4Address>>(); },
                          [](std::string_view, std::uint16_t) { return std::vector<IpAddress>(); }};
}

// No DNS-over-HTTPS: the real system resolver (the namespace's /etc/hosts).
inline FetchResolvers system_resolvers() {
    return FetchResolvers{[](std::string_view) { return std::optional<std::vector<Ipv4Address>>(); },
                          default_fetch_resolvers().system};
}

// `count` headers named X-000000, X-000001 and on (eight bytes a name),
// each valued with `value_bytes` letters.
inline std::vector<std::pair<std::string, std::string>> numbered_headers(std::size_t count, std::size_t value_bytes) {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        name.insert(0, 6 - std::min<std::size_t>(name.size(), 6), '0');
        out.emplace_back("X-" + name, std::string(value_bytes, 'v'));
    }
    return out;
}

// The whole diagnostic log so far (inside the namespace's own /tmp).
inline std::string read_log() {
    std::ifstream in(log_file_path());
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Asks `done` again and again until it holds; false if it never does within
// minutes. A guard against a hang, never a timing expectation.
template <typename Condition>
bool eventually(Condition done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!done()) {
        if (std::chrono::steady_clock::now() > give_up) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

inline Ipv4Address v4(std::uint8_t a, std::uint8_t b, std::uint8_t c, std::uint8_t d) { return Ipv4Address{a, b, c, d}; }

// Percent-encodes everything but unreserved characters, as the page's
// encodeURIComponent does for the `u` parameter.
inline std::string percent_encode(std::string_view text) {
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out;
    for (char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || c == '-' || c == '_' || c == '.' ||
            c == '~') {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(k_hex[b >> 4]);
            out.push_back(k_hex[b & 0xF]);
        }
    }
    return out;
}

inline const std::string* failure(const FetchOutcome& o) { return std::get_if<std::string>(&o); }
inline const FetchResult* success(const FetchOutcome& o) { return std::get_if<FetchResult>(&o); }
// For failure messages: the error text, or the status of a success.
inline std::string describe(const FetchOutcome& o) {
    if (const auto* e = failure(o)) return "failed: " + *e;
    return "status " + std::to_string(std::get<FetchResult>(o).status);
}

}  // namespace velora::test
