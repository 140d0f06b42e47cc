#include "tls_fixture.hpp"

#include <cstdlib>
#include <fstream>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <stdexcept>

namespace velora::test {
namespace {

SSL_CTX* ctx_of(void* p) { return static_cast<SSL_CTX*>(p); }

void run_or_throw(const std::string& command) {
    if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) throw std::runtime_error("failed: " + command);
}

bool ssl_write_all(SSL* ssl, std::string_view data) {
    while (!data.empty()) {
        const int n = SSL_write(ssl, data.data(), static_cast<int>(std::min<std::size_t>(data.size(), 1 << 20)));
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

TestPki make_test_pki(const std::filesystem::path& dir, const std::string& dns_name) {
    const std::string d = dir.string();
    TestPki pki{dir / "ca.crt", dir / "server.crt", dir / "server.key"};
    { std::ofstream(dir / "ext.cnf") << "subjectAltName=DNS:" << dns_name << "\nbasicConstraints=CA:FALSE\n"; }
    run_or_throw("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=velora-test-ca"
                 " -addext basicConstraints=critical,CA:TRUE -addext keyUsage=critical,keyCertSign,cRLSign"
                 " -keyout " + d + "/ca.key -out " + pki.ca_cert.string());
    run_or_throw("openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj /CN=" + dns_name +
                 " -keyout " + pki.server_key.string() + " -out " + d + "/server.csr");
    run_or_throw("openssl x509 -req -days 2 -in " + d + "/server.csr -CA " + pki.ca_cert.string() + " -CAkey " + d +
                 "/ca.key -CAcreateserial -extfile " + d + "/ext.cnf -out " + pki.server_cert.string());
    return pki;
}

TlsFixture::TlsFixture(const std::string& address, int port, const TestPki& pki, Handler handler)
    : SocketServer(address, port, std::move(handler)) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    m_ctx = ctx;
    if (ctx == nullptr || SSL_CTX_use_certificate_file(ctx, pki.server_cert.c_str(), SSL_FILETYPE_PEM) != 1 ||
        SSL_CTX_use_PrivateKey_file(ctx, pki.server_key.c_str(), SSL_FILETYPE_PEM) != 1)
        throw std::runtime_error("cannot load the test certificate");
    start();
}

TlsFixture::~TlsFixture() {
    stop();
    SSL_CTX_free(ctx_of(m_ctx));
}

void TlsFixture::serve(int fd) {
    // Blocking reads are bounded so that a silent client cannot hold the
    // destructor for ever.
    timeval tv{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = SSL_new(ctx_of(m_ctx));
    SSL_set_fd(ssl, fd);
    if (SSL_accept(ssl) == 1) {
        std::string buf;
        char chunk[16384];
        std::size_t head_end = std::string::npos;
        while ((head_end = buf.find("\r\n\r\n")) == std::string::npos) {
            const int n = SSL_read(ssl, chunk, sizeof chunk);
            if (n <= 0) break;
            buf.append(chunk, static_cast<std::size_t>(n));
        }
        if (head_end != std::string::npos) {
            HttpRequest req = parse_request_head(buf.substr(0, head_end));
            buf.erase(0, head_end + 4);
            const std::string length = req.header("content-length");
            const std::size_t want = length.empty() ? 0 : std::stoul(length);
            while (buf.size() < want) {
                const int n = SSL_read(ssl, chunk, sizeof chunk);
                if (n <= 0) break;
                buf.append(chunk, static_cast<std::size_t>(n));
            }
            req.body = buf.substr(0, std::min(want, buf.size()));
            const HttpReply reply = answer(req);
            std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " X\r\n";
            for (const auto& [n, v] : reply.headers) out += n + ": " + v + "\r\n";
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n";
            if (ssl_write_all(ssl, out)) ssl_write_all(ssl, reply.body);
            SSL_shutdown(ssl);
        }
    }
    SSL_free(ssl);
    ::close(fd);
}

}  // namespace velora::test
