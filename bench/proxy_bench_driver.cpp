// Fetches one loopback URL repeatedly, either through the velorafetch
// server (`serve`, the guarded fetch behind it) or with plain libcurl, and
// prints one line: mode bytes iterations median_ms p95_ms MB/s peak_rss_kB.
// The upstream server runs in a child process so that its memory is not
// counted. Driven by proxy_bench.sh.
#include "http_fixture.hpp"
#include "net/address_guard.hpp"
#include "net/serve.hpp"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <curl/curl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

constexpr int k_port = 18080;

size_t collect(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s serve|curl BYTES ITERATIONS\n", argv[0]);
        return 2;
    }
    const std::string mode = argv[1];
    const std::size_t bytes = std::stoul(argv[2]);
    const int iterations = std::stoi(argv[3]);

    int ready[2];
    if (::pipe(ready) != 0) return 1;
    const pid_t server = ::fork();
    if (server == 0) {
        ::close(ready[0]);
        const std::string body(bytes, 'x');
        velora::test::HttpFixture fixture("127.0.0.1", k_port, [&](const velora::test::HttpRequest&) {
            velora::test::HttpReply r;
            r.body = body;
            return r;
        });
        (void)!::write(ready[1], "r", 1);
        for (;;) ::pause();
    }
    ::close(ready[1]);
    char c = 0;
    if (::read(ready[0], &c, 1) != 1) return 1;

    const std::string url = "http://127.0.0.1:" + std::to_string(k_port) + "/body";
    // The benchmark's upstream lives on loopback: exempt it, as the page does
    // for its own portal.
    velora::set_allowed_host("127.0.0.1");
    curl_global_init(CURL_GLOBAL_DEFAULT);
    CURL* curl = curl_easy_init();

    const auto fetch_once = [&]() -> std::size_t {
        if (mode == "serve") {
            velora::platform::SchemeRequest req{"GET", "velorafetch://localhost/?u=" + std::string("http%3A%2F%2F127.0.0.1%3A") +
                                                           std::to_string(k_port) + "%2Fbody&t=120000",
                                                {{"Origin", "velora://localhost"}}, ""};
            const auto r = velora::serve(req);
            if (r.status != 200) std::fprintf(stderr, "serve: %u %s\n", r.status, r.body.substr(0, 200).c_str());
            return r.body.size();
        }
        std::string body;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        if (curl_easy_perform(curl) != CURLE_OK) std::fprintf(stderr, "curl failed\n");
        return body.size();
    };

    fetch_once();  // warm-up: connection and client cache
    std::vector<double> ms;
    std::size_t total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < iterations; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        total += fetch_once();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    curl_easy_cleanup(curl);
    ::kill(server, SIGKILL);
    ::waitpid(server, nullptr, 0);

    std::sort(ms.begin(), ms.end());
    const double median = ms[ms.size() / 2];
    const double p95 = ms[std::min(ms.size() - 1, static_cast<std::size_t>(static_cast<double>(ms.size()) * 0.95))];
    rusage ru{};
    ::getrusage(RUSAGE_SELF, &ru);
    // Fixed-point output: the numbers are read back by awk in the C locale.
    std::printf("%s %zu %d %.3f %.3f %.1f %ld\n", mode.c_str(), bytes, iterations, median, p95,
                static_cast<double>(total) / 1e6 / seconds, ru.ru_maxrss);
    return 0;
}
