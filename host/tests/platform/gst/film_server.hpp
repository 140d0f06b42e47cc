#pragma once
// One film served over HTTP on 127.0.0.1, the way the film servers the
// player meets behave: with a length, answering byte ranges or ignoring
// them (always the whole file, as Python's http.server does), at a pace of
// its own. Every request's Range header is kept, so a test can say what
// the media pipeline asked for.
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace velora::test {

class FilmServer {
public:
    struct Options {
        bool ranges = true;                  // 206 for a Range, "Accept-Ranges: bytes" always
        // Without ranges: says "Accept-Ranges: none", as the program's film
        // relay does for such a server, where a plain server says nothing.
        bool says_none = false;
        std::uint64_t bytes_per_second = 0;  // 0: as fast as the socket takes it
        // An answer from the film's start stops here, sending a packet's
        // worth now and then to keep the connection alive, until release():
        // the download stays short of the film for as long as a test needs.
        // 0: no hold.
        std::uint64_t hold_at = 0;
    };

    // Serves the file at `film` (read once, whole) as /film.ts; throws when
    // it cannot listen.
    FilmServer(const std::filesystem::path& film, Options options);
    FilmServer(const FilmServer&) = delete;
    FilmServer& operator=(const FilmServer&) = delete;
    ~FilmServer();

    [[nodiscard]] std::string uri() const;
    [[nodiscard]] std::uint64_t size() const { return m_body.size(); }

    // The Range header of every request in the order they came, "" for a
    // request without one.
    [[nodiscard]] std::vector<std::string> ranges() const;

    // Lets a held answer go on at the pace.
    void release();

private:
    void accept_loop();
    void serve(int fd);
    // Sends the film's bytes [from, to) at the pace; false once the client
    // is gone or the server stops.
    bool send_body(int fd, std::uint64_t from, std::uint64_t to);
    // Waits `us` microseconds, or less when the server stops or a hold ends.
    void pause(std::int64_t us);

    std::string m_body;
    Options m_options;
    int m_listen = -1;
    int m_port = 0;

    mutable std::mutex m_mutex;
    std::condition_variable m_woken;
    bool m_stop = false;
    bool m_held = true;
    std::vector<std::string> m_ranges;
    std::vector<int> m_clients;
    std::vector<std::thread> m_workers;
    std::thread m_accept;
};

}  // namespace velora::test
