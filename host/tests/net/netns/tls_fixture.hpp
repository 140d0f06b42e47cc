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

class TlsFixture final : public SocketServer {
public:
    TlsFixture(const std::string& address, int port, const TestPki& pki, Handler handler);
    ~TlsFixture() override;

private:
    void serve(int fd) override;
    void* m_ctx = nullptr;  // SSL_CTX
};

}  // namespace velora::test
