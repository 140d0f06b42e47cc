#pragma once
// An HTTPS server for the DNS-over-HTTPS tests: one request per connection,
// a certificate made at test time by a throw-away CA.
#include "http_fixture.hpp"

#include <filesystem>

namespace velora::test {

struct TestPki {
    std::filesystem::path ca_cert;
    std::filesystem::path server_cert;
    std::filesystem::path server_key;
};

// A CA and a server certificate for `dns_name`, written into `dir` by the
// openssl command; throws when it fails.
TestPki make_test_pki(const std::filesystem::path& dir, const std::string& dns_name);

class TlsFixture {
public:
    using Handler = HttpFixture::Handler;
    TlsFixture(const std::string& address, int port, const TestPki& pki, Handler handler);
    TlsFixture(const TlsFixture&) = delete;
    TlsFixture& operator=(const TlsFixture&) = delete;
    ~TlsFixture();

    [[nodiscard]] int connections() const { return m_connections.load(); }
    [[nodiscard]] std::vector<HttpRequest> requests() const;

private:
    void serve(int fd);
    void* m_ctx = nullptr;  // SSL_CTX
    int m_listen = -1;
    Handler m_handler;
    std::atomic<int> m_connections{0};
    std::atomic<bool> m_stop{false};
    mutable std::mutex m_mutex;
    std::vector<HttpRequest> m_requests;
    std::thread m_accept;
    std::vector<std::thread> m_workers;
};

}  // namespace velora::test
