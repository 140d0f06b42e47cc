#pragma once
// The velorafilm scheme: the films the page plays on demand (movies,
// episodes, catch-up) reach the media element through here, so that how the
// film's server treats byte ranges is the relay's question and never the
// element's. A server that answers ranges and says so gets the element sent
// back to it; any other is relayed with the ranges the element can rely on
// (film_answer.hpp).
#include "net/film_answer.hpp"
#include "net/guarded_fetch.hpp"
#include "platform/stream_scheme.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace velora {

inline constexpr std::string_view FILM_SCHEME = "velorafilm";

// The films whose verdicts are kept, the most recently asked: one film
// plays at a time, and these cover a session's going back and forth.
inline constexpr std::size_t k_films_remembered = 32;
// How long a film's newest request waits for the transfer of the request
// before it to end. A transfer told to stop ends within a poll interval of
// its stream; one that outlasts this is still resolving its server's name,
// and it looks at its stop before it would connect.
inline constexpr std::chrono::seconds k_film_handover_wait{5};

class FilmRelay {
public:
    explicit FilmRelay(FetchResolvers resolvers = default_fetch_resolvers());
    FilmRelay(const FilmRelay&) = delete;
    FilmRelay& operator=(const FilmRelay&) = delete;

    // Answers one request "velorafilm://localhost/?u=<film address>" (a
    // form-encoded query): GET only (405 otherwise, HEAD too: the element
    // never sends one, and it would cost the server a request for nothing),
    // 400 when `u` is missing, empty or not plain printable ASCII (it may
    // go back to the element in a Location header, as given); an address
    // the guard refuses is a failure. One Range of the element's, "bytes=N-" or
    // "bytes=N-M", is kept; any other reads as the whole film. A film takes
    // at most one transfer from its server at a time: a newer request for it
    // stops the older one's first. A failure before the server's head
    // answers 502 with its text. Blocks for as long as the film streams, on
    // the request's own thread; logs one "[film]" line.
    void serve(const platform::SchemeRequest& request, platform::StreamResponder& answer);

private:
    struct Claim;
    struct Film {
        FilmVerdict verdict = FilmVerdict::unknown;
        Claim* newest = nullptr;  // the latest request still being answered
        int transfers = 0;        // requests past their wait, asking the server
        std::uint64_t used = 0;   // when last asked, for forgetting the oldest
    };
    struct Outcome;
    class Hold;

    void relay(const platform::SchemeRequest& request, platform::StreamResponder& answer, Outcome& out);
    // The film's entry, made (the oldest idle one forgotten) when new.
    Film& film_locked(const std::string& address);

    FetchResolvers m_resolvers;
    std::mutex m_mutex;
    std::condition_variable m_transfer_ended;
    std::map<std::string, Film> m_films;
    std::uint64_t m_clock = 0;
};

}  // namespace velora
