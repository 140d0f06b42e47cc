// The update commands against a real HTTPS server on 127.0.0.1: OpenSSL's
// own s_server in its -HTTP mode, which answers each request with the file
// of that path as a complete HTTP response, under a certificate made here.
#include "base/settings_file.hpp"
#include "test_support.hpp"
#include "updater/installer.hpp"
#include "updater/minisign.hpp"
#include "updater/updater.hpp"

#include <gtest/gtest.h>
#include <sodium.h>

#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using velora::MpvHandle;
using velora::UpdateInfo;
using velora::UpdateOptions;
using velora::UpdaterSettings;
using velora::test::ScopedEnv;
using velora::test::ScratchDir;
namespace fs = std::filesystem;


namespace {

using velora::test::base64;
const auto run = [](std::vector<std::string> args, const fs::path& cwd = {}) { return velora::test::run_quietly(std::move(args), cwd); };

// File name of the program in both the installed directory and every package; the install looks
// for an executable with this name, and `expect_untouched` reads it back.
constexpr const char* k_program = "velora-player";



std::string slurp(const fs::path& p) { return velora::read_whole_file(p).value_or("<none>"); }

// openssl s_server -HTTP, serving the files under `root`.
class TlsFileServer {
public:
    // Spawns `openssl s_server` with stdin from /dev/null, stdout on a pipe and stderr discarded,
    // then blocks until the server prints the port it listens on. If the pipe or the spawn fails,
    // the server is left with pid -1 and port 0, and the fixture's `ASSERT_GT(port, 0)` then
    // reports the failure.
    TlsFileServer(const fs::path& root, const fs::path& cert, const fs::path& key) {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0) return;
        // Port 0 lets the system pick a free port, which is why the port has to be read back from
        // the server's output.
        std::vector<std::string> args = {"openssl", "s_server", "-HTTP",        "-accept", "127.0.0.1:0",
                                         "-cert",   cert.string(), "-key", key.string()};
        std::vector<char*> argv;
        // `argv` points into the strings of `args`, so `args` must stay alive until `posix_spawnp`
        // returns.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
        // Running the server inside `root` makes a request for "/desktop/latest.json" answer with
        // the file root/desktop/latest.json, which is how `serve` places its answers.
        posix_spawn_file_actions_addchdir_np(&actions, root.c_str());
        // `posix_spawnp` searches PATH for "openssl", and the child gets this process's
        // environment.
        const int rc = ::posix_spawnp(&m_pid, "openssl", &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        // The write end is already closed here, so only the read end is left to release when the
        // spawn fails.
        if (rc != 0) {
            m_pid = -1;
            ::close(out[0]);
            return;
        }
        // The server names its port once listening: "ACCEPT 127.0.0.1:PORT".
        constexpr std::string_view k_prefix = "ACCEPT 127.0.0.1:";
        std::string line;
        char c = 0;
        // Reads one byte at a time so nothing past the port line is consumed ahead of the drain
        // thread. If the server exits before announcing, `read` returns 0 and the port stays 0.
        while (m_port == 0 && ::read(out[0], &c, 1) == 1) {
            if (c != '\n') {
                line.push_back(c);
                continue;
            }
            if (line.starts_with(k_prefix)) m_port = std::stoi(line.substr(k_prefix.size()));
            line.clear();
        }
        // Keep reading what it prints, so it never blocks on a full pipe.
        m_drain = std::thread([fd = out[0]] {
            char buf[4096];
            while (::read(fd, buf, sizeof buf) > 0) {
            }
            ::close(fd);
        });
    }
    // The server owns a child process and a thread, so copies are deleted; a copy would kill and
    // reap the same child twice.
    TlsFileServer(const TlsFileServer&) = delete;
    TlsFileServer& operator=(const TlsFileServer&) = delete;
    // The server has to be killed and reaped before the join. Its exit closes the pipe's write
    // end, the drain thread's `read` returns 0, and only then can `join` return; joining first
    // would wait forever.
    ~TlsFileServer() {
        if (m_pid > 0) {
            ::kill(m_pid, SIGTERM);
            ::waitpid(m_pid, nullptr, 0);
        }
        if (m_drain.joinable()) m_drain.join();
    }
    // The port is 0 when the server never started or never announced its port.
    [[nodiscard]] int port() const { return m_port; }

private:
    // -1 means no child to stop.
    pid_t m_pid = -1;
    int m_port = 0;
    std::thread m_drain;
};

// One HTTP answer as `http_response` writes it, with status text, extra header lines and body.
struct Response {
    std::string status = "200 OK";
    std::vector<std::string> headers;
    std::string body;
};

// s_server -HTTP sends a file unchanged, so the whole response (status line, headers and body) is
// stored in the file. With `announce_length`, a 3-byte body adds "Content-Length: 3". "Connection:
// close" ends each exchange after one answer.
std::string http_response(const Response& r, bool announce_length = true) {
    std::string out = "HTTP/1.1 " + r.status + "\r\nConnection: close\r\n";
    for (const auto& h : r.headers) out += h + "\r\n";
    if (announce_length) out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
    return out + "\r\n" + r.body;
}

// A chunked answer: each piece its own chunk, with `length_header` as given.
std::string chunked_response(const std::string& body, const std::vector<std::size_t>& pieces,
                             const std::string& length_header) {
    // `length_header` is sent next to Transfer-Encoding: chunked. This lets the tests give the
    // client a length that is missing, malformed or wrong while the chunks still carry the real
    // data.
    std::string out = "HTTP/1.1 200 OK\r\nConnection: close\r\nTransfer-Encoding: chunked\r\n";
    if (!length_header.empty()) out += length_header + "\r\n";
    out += "\r\n";
    std::size_t at = 0;
    for (std::size_t n : pieces) {
        char size[32];
        // Chunk sizes are hexadecimal: 250 is written "fa" and 500 "1f4".
        std::snprintf(size, sizeof size, "%zx\r\n", n);
        // The pieces have to add up to the body's size to send all of it; each one takes the next
        // `n` bytes, starting where the previous piece ended.
        out += size + body.substr(at, n) + "\r\n";
        at += n;
    }
    // The zero-size chunk ends the body.
    return out + "0\r\n\r\n";
}

// Each test gets a fresh scratch directory with an installed "old program", trusts the self-signed
// certificate through `ca_file`, and points the endpoint at latest.json. The certificate, keys and
// server are shared by every test.
class UpdateFlow : public ::testing::Test {
protected:
    // Made once per test process, in the first test's SetUp so that a
    // failure fails that test instead of quietly skipping the suite.
    static void make_shared_fixtures() {
        // `s_server` is set only after everything below has succeeded, so a failed setup is tried
        // again by the next test rather than skipped.
        if (s_server) return;
        s_dir = std::make_unique<ScratchDir>();
        const fs::path d = s_dir->path();
        ASSERT_EQ(run({"openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                       "-nodes", "-keyout", (d / "tls.key").string(), "-out", (d / "tls.pem").string(), "-days", "2",
                       "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"}),
                  0);
        // Two minisign key pairs without passwords (-W). "release" is the trusted one, and
        // "stranger" signs packages that must be refused.
        for (const char* k : {"release", "stranger"})
            ASSERT_EQ(run({"minisign", "-G", "-W", "-p", (d / (std::string(k) + ".pub")).string(), "-s",
                           (d / (std::string(k) + ".key")).string()}),
                      0);
        fs::create_directories(d / "www" / "desktop");
        // The settings hold the whole public key file in base64, its comment line included.
        s_pubkey = base64(slurp(d / "release.pub"));
        // The server serves from www, so `serve` has to write below that directory.
        auto server = std::make_unique<TlsFileServer>(d / "www", d / "tls.pem", d / "tls.key");
        ASSERT_GT(server->port(), 0);
        s_server = std::move(server);
    }
    // The server is stopped before its directory is removed.
    static void TearDownTestSuite() {
        s_server.reset();
        s_dir.reset();
    }

    // A fatal failure in the shared setup stops this test here instead of running it against a
    // missing server.
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(make_shared_fixtures());
        // The log goes to this test's own directory.
        m_tmpdir.emplace("TMPDIR", m_dir.path().string());
        fs::create_directories(app());
        ASSERT_TRUE(velora::replace_file_atomically(app() / k_program, "old program"));
        ::chmod((app() / k_program).c_str(), 0755);
        // The install replaces the directory that holds this program, `app()`.
        m_options.program = app() / k_program;
        m_options.ca_file = (s_dir->path() / "tls.pem").string();
        m_endpoint = url("/desktop/latest.json");
    }

    // Uses the shared server's port, so it is only valid after `make_shared_fixtures` has
    // succeeded.
    static std::string url(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(s_server->port()) + path;
    }
    static void serve(const std::string& path, const std::string& raw_response) {
        ASSERT_TRUE(velora::replace_file_atomically(s_dir->path() / "www" / path.substr(1), raw_response));
    }
    // Serves the feed with an explicit status, so rows can give 204, 404 or 500.
    static void serve_feed(const std::string& json, const std::string& status = "200 OK") {
        serve("/desktop/latest.json", http_response({status, {"Content-Type: application/json"}, json}));
    }

    // A package holding the program, padded with zeros (which gzip readers
    // pass over) to `size` bytes when asked.
    static std::string make_package(const std::string& program_text, std::size_t size = 0,
                                    const std::vector<std::string>& extra_tar_args = {}) {
        // The package source is rebuilt on each call, so a package holds only this call's program
        // and the fixed "library".
        const fs::path src = s_dir->path() / "pkgsrc";
        fs::remove_all(src);
        fs::create_directories(src / "lib");
        EXPECT_TRUE(velora::replace_file_atomically(src / k_program, program_text));
        ::chmod((src / k_program).c_str(), 0755);
        EXPECT_TRUE(velora::replace_file_atomically(src / "lib" / "libvelora.so", "library"));
        const fs::path out = s_dir->path() / "package.tar.gz";
        // Archiving "." after `-C` makes every entry start with "./". Extra arguments go before
        // ".", so an option such as --transform still applies to the entries.
        std::vector<std::string> args = {"tar", "-czf", out.string(), "-C", src.string()};
        args.insert(args.end(), extra_tar_args.begin(), extra_tar_args.end());
        args.push_back(".");
        EXPECT_EQ(run(args), 0);
        std::string bytes = slurp(out);
        // Pads only when the archive is smaller than `size`; a larger archive is returned whole,
        // and the caller's size check catches that.
        if (size > bytes.size()) bytes.resize(size, '\0');
        return bytes;
    }

    // Signs with the named key pair and returns the .minisig file in base64, the form the feed's
    // "signature" field carries.
    static std::string sign(const std::string& bytes, const std::string& key = "release") {
        const fs::path file = s_dir->path() / "to-sign";
        EXPECT_TRUE(velora::replace_file_atomically(file, bytes));
        EXPECT_EQ(run({"minisign", "-S", "-s", (s_dir->path() / (key + ".key")).string(), "-m", file.string(), "-x",
                       file.string() + ".minisig"}),
                  0);
        return base64(slurp(file.string() + ".minisig"));
    }

    // The arguments are pasted into the JSON without escaping, so they must not contain quotes or
    // backslashes.
    static std::string feed_for(const std::string& version, const std::string& package_url,
                                const std::string& signature) {
        return R"({"version":")" + version + R"(","notes":"Remedieri","pub_date":"2024-05-01T10:00:00Z",)" +
               R"("platforms":{"linux-x86_64":{"url":")" + package_url + R"(","signature":")" + signature + "\"}}}";
    }

    [[nodiscard]] UpdaterSettings settings() const { return {m_endpoint, s_pubkey}; }
    [[nodiscard]] fs::path app() const { return m_dir.path() / "app"; }
    // An empty text when there is no log, so a `find` for "[destroy]" then finds nothing.
    [[nodiscard]] std::string log_text() const { return velora::read_whole_file(m_dir.path() / "velora-mpv.log").value_or(""); }

    struct Install {
        std::optional<std::string> error;
        std::vector<int> events;
    };
    // The progress callback records each value it is given, in order, so rows can compare the
    // exact sequence of percentages.
    Install install() {
        Install out;
        out.error = velora::update_install(settings(), m_mpv, [&](int p) { out.events.push_back(p); }, m_options).error;
        return out;
    }

    // `m_dir` must hold only "app", plus the log when one was written. Any leftover unpacked or
    // backup directory raises the count and fails.
    void expect_untouched() const {
        EXPECT_EQ(slurp(app() / k_program), "old program");
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()),
                  fs::exists(m_dir.path() / "velora-mpv.log") ? 2 : 1);
    }

    // Shared by every test in the process and released in TearDownTestSuite.
    static inline std::unique_ptr<ScratchDir> s_dir;
    static inline std::unique_ptr<TlsFileServer> s_server;
    static inline std::string s_pubkey;

    ScratchDir m_dir;
    std::optional<ScopedEnv> m_tmpdir;
    // No proxy of the machine's applies.
    ScopedEnv m_proxy1{"https_proxy", std::nullopt};
    ScopedEnv m_proxy2{"HTTPS_PROXY", std::nullopt};
    ScopedEnv m_proxy3{"all_proxy", std::nullopt};
    ScopedEnv m_proxy4{"ALL_PROXY", std::nullopt};
    // Every install in this fixture is given this handle, which names a socket in a directory that
    // does not exist.
    MpvHandle m_mpv{"/nonexistent/velora-mpv-test.sock"};
    UpdateOptions m_options;
    std::string m_endpoint;
};

// The update's JSON holds only version and notes, and the exact text is compared, so key order
// counts.
TEST_F(UpdateFlow, CheckAnswersTheOfferedReleaseInOrder) {
    serve_feed(feed_for("1.0.30", url("/p.tar.gz"), "c2ln"));
    const auto r = velora::update_check(settings(), m_options);
    ASSERT_FALSE(r.error) << *r.error;
    ASSERT_TRUE(r.update);
    EXPECT_EQ(velora::to_json(*r.update).dump(), R"({"version":"1.0.30","notes":"Remedieri"})");
}

TEST_F(UpdateFlow, CheckReadsEveryKindOfFeedAnswer) {
    struct Row {
        const char* label;
        std::string raw;              // the feed endpoint's whole HTTP response
        std::optional<std::string> version;  // offered
        std::string error;            // expected failure text ("" for none)
    };
    const std::string moved = feed_for("1.0.31", url("/p.tar.gz"), "c2ln");
    // Served before the loop as the target of the redirect row. The loop rewrites only
    // latest.json.
    serve("/desktop/moved.json", http_response({"200 OK", {}, moved}));
    const Row rows[] = {
        {"newer", http_response({"200 OK", {}, feed_for("1.0.30", url("/p"), "s")}), "1.0.30", ""},
        {"204 means no update", http_response({"204 No Content", {}, ""}), std::nullopt, ""},
        {"the same version", http_response({"200 OK", {}, feed_for("1.0.29", url("/p"), "s")}), std::nullopt, ""},
        {"an older version", http_response({"200 OK", {}, feed_for("1.0.28", url("/p"), "s")}), std::nullopt, ""},
        {"redirect followed", http_response({"302 Found", {"Location: " + url("/desktop/moved.json")}, ""}), "1.0.31",
         ""},
        {"404", http_response({"404 Not Found", {}, "<h1>Not Found</h1>"}), std::nullopt,
         "the release feed request failed with status: 404"},
        {"500", http_response({"500 Internal Server Error", {}, ""}), std::nullopt,
         "the release feed request failed with status: 500"},
        {"not JSON", http_response({"200 OK", {}, "<html>portal</html>"}), std::nullopt,
         "the release feed is not valid JSON"},
        {"no version", http_response({"200 OK", {}, R"({"notes":"x"})"}), std::nullopt,
         "the release feed has no version text"},
        {"newer without a linux entry",
         http_response({"200 OK", {}, R"({"version":"1.0.30","platforms":{"darwin-x86_64":{"url":"https://x/","signature":"s"}}})"}),
         std::nullopt, "the release feed has no entry for linux-x86_64"},
        {"package over plain http", http_response({"200 OK", {}, feed_for("1.0.30", "http://127.0.0.1/p", "s")}),
         std::nullopt, "the package address is not an https address: http://127.0.0.1/p"},
        {"feed without notes", http_response({"200 OK", {}, R"({"version":"2.0.0","url":"https://x/p","signature":"s"})"}),
         "2.0.0", ""},
    };
    // Each row replaces latest.json and checks again. An error that is absent reads as "", which
    // matches rows that expect none.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        serve("/desktop/latest.json", r.raw);
        const auto result = velora::update_check(settings(), m_options);
        EXPECT_EQ(result.error.value_or(""), r.error);
        EXPECT_EQ(result.update.has_value(), r.version.has_value());
        if (result.update && r.version) {
            EXPECT_EQ(result.update->version, *r.version);
            // Only the feed without notes offers 2.0.0, and it must yield empty notes rather than
            // an error.
            if (*r.version == "2.0.0") {
                EXPECT_EQ(result.update->notes, "");
            }
        }
    }
}

// With `ca_file` cleared, the system store is used and the self-signed test certificate is not
// trusted, so the fetch fails.
TEST_F(UpdateFlow, CheckFailsOnAnUntrustedCertificateOrABadConfiguration) {
    serve_feed(feed_for("1.0.30", url("/p.tar.gz"), "c2ln"));
    UpdateOptions system_store = m_options;
    system_store.ca_file.clear();  // the test authority is not in the system's store
    const auto untrusted = velora::update_check(settings(), system_store);
    ASSERT_TRUE(untrusted.error);
    EXPECT_TRUE(untrusted.error->starts_with("the release feed could not be fetched: ")) << *untrusted.error;

    const std::string http_endpoint = "http://127.0.0.1:" + std::to_string(s_server->port()) + "/desktop/latest.json";
    struct Row {
        const char* label;
        UpdaterSettings settings;
        std::string error_start;
    };
    const Row rows[] = {
        {"plain http endpoint", {http_endpoint, s_pubkey}, "the update endpoint is not an https address"},
        {"no endpoint", {"", s_pubkey}, "the update endpoint is not an https address"},
        {"key not base64", {m_endpoint, "not a key"}, "the update public key is not a minisign public key"},
        {"key of the wrong shape", {m_endpoint, base64("untrusted comment: x\nabc\n")},
         "the update public key is not a minisign public key"},
    };
    // Each bad configuration must be refused with the same opening text by both the check and the
    // install, before either touches the network or the installation.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto result = velora::update_check(r.settings, m_options);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->starts_with(r.error_start)) << *result.error;
        MpvHandle mpv("x.sock");
        // An empty progress callback is passed; the configuration error comes before any download.
        const auto installed = velora::update_install(r.settings, mpv, {}, m_options);
        ASSERT_TRUE(installed.error);
        EXPECT_TRUE(installed.error->starts_with(r.error_start)) << *installed.error;
    }
    expect_untouched();
}

// Percentages are taken against the announced length. With 1000 announced, the pieces 250, 250 and
// 500 give 25, 50 and 100. With 500 announced, they give 50, 100, and then 100 again, capped
// instead of 200. With no length, or one that is not a number, no events are sent at all.
TEST_F(UpdateFlow, InstallsAGoodPackageWithProgress) {
    // The length the server announces, and the pieces it sends.
    struct Row {
        const char* label;
        std::string length_header;  // "" for none
        std::vector<std::size_t> pieces;
        std::vector<int> events;
    };
    const Row rows[] = {
        {"1000 announced, sent as 250, 250, 500", "Content-Length: 1000", {250, 250, 500}, {25, 50, 100}},
        {"announced with a plus sign", "Content-Length: +1000", {250, 250, 500}, {25, 50, 100}},
        {"no length announced", "", {250, 250, 500}, {}},
        {"a length that is not a number", "Content-Length: 1000x", {250, 250, 500}, {}},
        {"more than announced", "Content-Length: 500", {250, 250, 500}, {50, 100, 100}},
    };
    // Padding to exactly 1000 bytes keeps the percentages whole numbers.
    const std::string package = make_package("new program", 1000);
    ASSERT_EQ(package.size(), 1000U);
    serve_feed(feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package)));
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // Each row starts from a fresh old installation and no log, so the file counts and the log
        // search only see this row's install.
        fs::remove_all(app());
        fs::create_directories(app());
        ASSERT_TRUE(velora::replace_file_atomically(app() / k_program, "old program"));
        fs::remove(m_dir.path() / "velora-mpv.log");
        serve("/desktop/package.tar.gz", chunked_response(package, r.pieces, r.length_header));
        const auto result = install();
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(result.events, r.events);
        EXPECT_EQ(slurp(app() / k_program), "new program");
        EXPECT_EQ(slurp(app() / "lib" / "libvelora.so"), "library");
        // Only the installation and the log remain: the old directory is gone.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
        // A successful install tells the player to quit, and the log records it.
        EXPECT_NE(log_text().find("[destroy] quitting mpv"), std::string::npos);
    }
}

TEST_F(UpdateFlow, InstallFollowsARedirectToThePackage) {
    const std::string package = make_package("new program");
    serve("/desktop/package.tar.gz", http_response({"200 OK", {}, package}));
    serve("/desktop/go", http_response({"302 Found", {"Location: " + url("/desktop/package.tar.gz")}, "moved"}));
    serve_feed(feed_for("1.0.30", url("/desktop/go"), sign(package)));
    const auto result = install();
    ASSERT_FALSE(result.error) << *result.error;
    ASSERT_FALSE(result.events.empty());
    // After the redirect, the download still reaches 100.
    EXPECT_EQ(result.events.back(), 100);
    EXPECT_EQ(slurp(app() / k_program), "new program");
}

// Every row fails at the feed, at the signature or at the download. None of them may change the
// installation or log "[destroy]", so the player is asked to quit only after these checks pass.
TEST_F(UpdateFlow, AFailedInstallLeavesThePlayerAndTheInstallationAlone) {
    const std::string package = make_package("new program");
    const std::string signature = sign(package);
    struct Row {
        const char* label;
        std::string feed;
        std::string package_response;
        std::string error;
    };
    const Row rows[] = {
        {"nothing newer", feed_for("1.0.29", url("/desktop/package.tar.gz"), signature),
         http_response({"200 OK", {}, package}), "no update"},
        {"signed by another key", feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package, "stranger")),
         http_response({"200 OK", {}, package}), "the package was signed with another key than the trusted one"},
        {"signature of another package",
         feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(make_package("other program"))),
         http_response({"200 OK", {}, package}), "the package signature does not match its contents"},
        {"package changed on the way", feed_for("1.0.30", url("/desktop/package.tar.gz"), signature),
         http_response({"200 OK", {}, package + '\0'}), "the package signature does not match its contents"},
        {"signature not base64", feed_for("1.0.30", url("/desktop/package.tar.gz"), "***"),
         http_response({"200 OK", {}, package}), "the package signature is not base64 text"},
        {"package missing", feed_for("1.0.30", url("/desktop/package.tar.gz"), signature),
         http_response({"404 Not Found", {}, "gone"}), "Download request failed with status: 404"},
        {"package refused", feed_for("1.0.30", url("/desktop/package.tar.gz"), signature),
         http_response({"403 Forbidden", {}, ""}), "Download request failed with status: 403"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        serve_feed(r.feed);
        serve("/desktop/package.tar.gz", r.package_response);
        const auto result = install();
        // "installed" stands for no error, so a row that installed shows as a mismatch in the
        // text.
        EXPECT_EQ(result.error.value_or("installed"), r.error);
        expect_untouched();
        EXPECT_EQ(log_text().find("[destroy]"), std::string::npos);
    }
}

TEST_F(UpdateFlow, AnUnsafePackageIsRefusedAfterThePlayerIsQuit) {
    // Signed but holding "../escaped": the signature holds, so the player
    // has been told to quit; the unpacking then refuses the entry.
    const std::string package = make_package("new program", 0, {"--transform=s,^./lib/libvelora.so$,../escaped,"});
    serve("/desktop/package.tar.gz", http_response({"200 OK", {}, package}));
    serve_feed(feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package)));
    const auto result = install();
    ASSERT_TRUE(result.error);
    EXPECT_TRUE(result.error->starts_with("the update package names a file outside its own directory")) << *result.error;
    // The refused entry must not have been written beside the installation.
    EXPECT_FALSE(fs::exists(m_dir.path() / "escaped"));
    expect_untouched();
    EXPECT_NE(log_text().find("[destroy] quitting mpv"), std::string::npos);
}

TEST_F(UpdateFlow, TwoInstallsInOneRunReplaceTheSameDirectory) {
    // The running program's file as the program finds it: a link that
    // follows the file itself, as /proc/self/exe does, read at start.
    const int fd = ::open((app() / k_program).c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const fs::path link = "/proc/self/fd/" + std::to_string(fd);
    // The location is resolved here once and reused for both installs, through
    // `m_options.program`.
    const velora::InstalledProgram at_start(link);
    ASSERT_TRUE(at_start.file());
    EXPECT_EQ(*at_start.file(), fs::canonical(app() / k_program));
    m_options.program = *at_start.file();

    for (const char* text : {"new program", "newer program"}) {
        SCOPED_TRACE(text);
        const std::string package = make_package(text);
        serve("/desktop/package.tar.gz", http_response({"200 OK", {}, package}));
        serve_feed(feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package)));
        const auto result = install();
        ASSERT_FALSE(result.error) << *result.error;
        EXPECT_EQ(slurp(app() / k_program), text);
        // After each install, only "app" and the log remain: the old directory from each swap is
        // removed.
        EXPECT_EQ(std::distance(fs::directory_iterator(m_dir.path()), fs::directory_iterator()), 2);
    }
    // Why the place is read once: the link now names the removed old
    // directory, and a reading taken now would aim at nothing.
    const velora::InstalledProgram now(link);
    ASSERT_TRUE(now.file());
    // The file the link now follows lies in a directory that no longer exists.
    EXPECT_FALSE(fs::exists(now.file()->parent_path())) << *now.file();
    ::close(fd);
}

// The installation disappears from within the first progress callback, that is, while the download
// is running. The install must then fail with the given text instead of installing into a missing
// place.
TEST_F(UpdateFlow, AnInstallationThatVanishesDuringTheDownloadIsAnErrorText) {
    const std::string package = make_package("new program", 1000);
    serve("/desktop/package.tar.gz", chunked_response(package, {500, 500}, "Content-Length: 1000"));
    serve_feed(feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package)));
    struct Row {
        const char* label;
        std::function<void()> vanish;
    };
    const Row rows[] = {
        {"directory removed", [this] { fs::remove_all(app()); }},
        {"directory replaced by a file", [this] {
             fs::remove_all(app());
             velora::replace_file_atomically(app(), "not a directory");
         }},
        {"parent removed", [this] { fs::remove_all(m_dir.path() / "deep"); }},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // This row installs into deep/app so that removing "deep" takes the installation's parent
        // away too.
        const bool deep = std::string_view(r.label) == "parent removed";
        const fs::path dir = deep ? m_dir.path() / "deep" / "app" : app();
        fs::remove_all(app());
        fs::create_directories(dir);
        ASSERT_TRUE(velora::replace_file_atomically(dir / k_program, "old program"));
        UpdateOptions options = m_options;
        options.program = dir / k_program;
        bool vanished = false;
        MpvHandle mpv("vanish.sock");
        const auto result = velora::update_install(settings(), mpv,
                                                   [&](int) {
                                                       // Only the first progress event removes anything;
                                                       // later events leave the state alone.
                                                       if (!vanished) r.vanish();
                                                       vanished = true;
                                                   },
                                                   options);
        EXPECT_TRUE(vanished);
        ASSERT_TRUE(result.error);
        EXPECT_TRUE(result.error->starts_with("the installation directory is missing")) << *result.error;
        // Cleanup for the next row. `fs::remove` also deletes `app()` when a row left it as a
        // file.
        fs::remove_all(m_dir.path() / "deep");
        fs::remove(app());
    }
}

TEST_F(UpdateFlow, ASecondInstallWhileOneRunsIsRefused) {
    const std::string package = make_package("new program", 1000);
    serve("/desktop/package.tar.gz", chunked_response(package, {500, 500}, "Content-Length: 1000"));
    serve_feed(feed_for("1.0.30", url("/desktop/package.tar.gz"), sign(package)));

    // The first install waits inside its download until the second has been answered.
    std::mutex m;
    std::condition_variable cv;
    bool downloading = false;
    bool go_on = false;
    std::optional<std::string> first_error;
    std::thread first([&] {
        MpvHandle mpv("first.sock");
        first_error = velora::update_install(settings(), mpv,
                                             [&](int) {
                                                 std::unique_lock l(m);
                                                 downloading = true;
                                                 cv.notify_all();
                                                 cv.wait(l, [&] { return go_on; });
                                             },
                                             m_options)
                          .error;
    });
    {
        std::unique_lock l(m);
        cv.wait(l, [&] { return downloading; });
    }
    // Runs while the first install is held inside its callback.
    const auto second = install();
    {
        std::lock_guard l(m);
        // Lets the first install finish. Later progress events find `go_on` already true and do
        // not wait.
        go_on = true;
        cv.notify_all();
    }
    first.join();
    EXPECT_EQ(second.error.value_or("installed"), velora::k_install_running);
    // The refused install got no progress events, so it never started a download.
    EXPECT_TRUE(second.events.empty());
    EXPECT_FALSE(first_error) << *first_error;
    EXPECT_EQ(slurp(app() / k_program), "new program");
    // Once the first is over, installing is possible again.
    EXPECT_NE(install().error.value_or("installed"), velora::k_install_running);
}

}  // namespace
