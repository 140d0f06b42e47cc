// The film relay end to end: the real guarded stream behind it, fixtures as
// the films' servers (each way a server can treat byte ranges), and a player
// end of its own in place of the loopback server's.
#include "net/film_relay.hpp"
#include "net_support.hpp"
#include "platform/stream_scheme.hpp"

#include <future>
#include <gtest/gtest.h>

namespace velora::test {
namespace {

// The element's end of one answer: records what reaches it, and can leave
// once it has read so much, or when told; abandon() may come from any thread.
class TestAnswer final : public platform::StreamResponder {
public:
    // The optional threshold makes the answer mark itself gone once its body holds that many
    // bytes; with nullopt it stays until leave() is called.
    explicit TestAnswer(std::optional<std::size_t> leaves_after = std::nullopt) : m_leaves_after(leaves_after) {}

    // Every call is counted, even a refused one, so a second head shows up as heads() == 2. Only
    // the first head is accepted, and only while the answer is neither gone nor abandoned.
    bool head(std::uint16_t status, const platform::HeaderList& headers) override {
        std::lock_guard l(m_mutex);
        ++m_heads;
        if (m_heads > 1 || m_gone || m_abandoned) return false;
        m_status = status;
        m_headers = headers;
        return true;
    }
    // Writes before an accepted head are refused and counted: m_status is still 0 then. Writes
    // after leave(), abandon() or the threshold are refused and counted too. The threshold is
    // checked after appending, so the write that crosses it is kept whole; that is why tests check
    // the body with GE rather than EQ.
    bool write(std::string_view bytes) override {
        std::lock_guard l(m_mutex);
        if (m_status == 0 || m_gone || m_abandoned) {
            ++m_refused_writes;
            return false;
        }
        m_body.append(bytes);
        if (m_leaves_after && m_body.size() >= *m_leaves_after) m_gone = true;
        // Wakes wait_for_body, which rechecks the body size under the same mutex.
        m_changed.notify_all();
        return true;
    }
    // The relay learns through this that the player's side has gone, whether by leave() or by the
    // threshold.
    bool gone() override {
        std::lock_guard l(m_mutex);
        return m_gone;
    }
    // A flag of its own, apart from m_gone, so a test can tell the relay stopping this answer from
    // the player leaving.
    void abandon() override {
        std::lock_guard l(m_mutex);
        m_abandoned = true;
    }

    // Stands in for the player closing its end; only gone() and later writes see it.
    void leave() {
        std::lock_guard l(m_mutex);
        m_gone = true;
    }
    // Minutes at most: a guard, never a timing expectation.
    bool wait_for_body(std::size_t bytes) {
        // The predicate guards against spurious wakeups. The call returns false if two minutes
        // pass without the body reaching the size.
        std::unique_lock l(m_mutex);
        return m_changed.wait_for(l, std::chrono::minutes(2), [&] { return m_body.size() >= bytes; });
    }

    std::uint16_t status() const {
        std::lock_guard l(m_mutex);
        return m_status;
    }
    platform::HeaderList headers() const {
        std::lock_guard l(m_mutex);
        return m_headers;
    }
    // Matches the name exactly, case included, and returns the first match. "(absent)" tells a
    // missing header apart from one sent with an empty value.
    std::string header(std::string_view name) const {
        std::lock_guard l(m_mutex);
        for (const auto& [n, v] : m_headers)
            if (n == name) return v;
        return "(absent)";
    }
    std::string body() const {
        std::lock_guard l(m_mutex);
        return m_body;
    }
    int heads() const {
        std::lock_guard l(m_mutex);
        return m_heads;
    }
    bool abandoned() const {
        std::lock_guard l(m_mutex);
        return m_abandoned;
    }
    int refused_writes() const {
        std::lock_guard l(m_mutex);
        return m_refused_writes;
    }

private:
    // Mutable so the const getters can lock it.
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<std::size_t> m_leaves_after;
    int m_heads = 0;
    // 0 means no head has been accepted yet; write() relies on this.
    std::uint16_t m_status = 0;
    platform::HeaderList m_headers;
    std::string m_body;
    bool m_gone = false;
    bool m_abandoned = false;
    int m_refused_writes = 0;
};

// How a film's server treats a byte range.
enum class Ranges {
    said,       // 206, and "Accept-Ranges: bytes"
    quiet,      // 206 without a word of it
    ignored,    // 200 and the whole film, nothing said (a plain static server)
    unsized,    // as ignored, chunked: no length
    saidNone,   // 200 and the whole film, with "Accept-Ranges: none"
};

// A deterministic pattern, so a byte taken from the wrong offset shows. (i * 31) % 256 alone would
// repeat every 256 bytes; the i / 251 term breaks that. Byte 0 is 0 and byte 256 is 1, and byte
// 251 is (7781 + 1) % 256 = 102.
std::string film_bytes(std::size_t size) {
    std::string film(size, '\0');
    for (std::size_t i = 0; i < size; ++i) film[i] = static_cast<char>((i * 31 + i / 251) % 256);
    return film;
}

// 300000 bytes, the size behind every "/300000" in the expected Content-Range values.
constexpr std::size_t k_film_size = 300'000;
// Built once and shared by reference. film_server's default argument binds to it, so the reference
// its handler captures stays valid.
const std::string& small_film() {
    static const std::string film = film_bytes(k_film_size);
    return film;
}

// The fixture's own reading of "bytes=N-" and "bytes=N-M".
std::optional<std::pair<std::size_t, std::optional<std::size_t>>> asked_range(const HttpRequest& r) {
    const std::string v = r.header("range");
    if (!v.starts_with("bytes=")) return std::nullopt;
    const std::size_t dash = v.find('-');
    const std::size_t first = std::stoul(v.substr(6, dash - 6));
    if (dash + 1 == v.size()) return std::make_pair(first, std::optional<std::size_t>());
    return std::make_pair(first, std::optional<std::size_t>(std::stoul(v.substr(dash + 1))));
}

// Only said and quiet servers honour a range. The other kinds send the whole film with the status
// the reply was built with. Unsized also sets chunked, so no length goes out.
HttpReply film_reply(const std::string& film, const HttpRequest& r, Ranges ranges) {
    HttpReply reply;
    reply.headers.emplace_back("Content-Type", "video/mp2t");
    if (ranges == Ranges::said) reply.headers.emplace_back("Accept-Ranges", "bytes");
    if (ranges == Ranges::saidNone) reply.headers.emplace_back("Accept-Ranges", "none");
    reply.chunked = ranges == Ranges::unsized;
    const auto range = ranges == Ranges::said || ranges == Ranges::quiet ? asked_range(r) : std::nullopt;
    if (!range) {
        reply.body = film;
        return reply;
    }
    // The end is clamped to the film's last byte. "bytes=1000-" on 300000 bytes gives last =
    // 299999, a body of 299000 bytes and "bytes 1000-299999/300000".
    const std::size_t last = std::min(range->second.value_or(film.size() - 1), film.size() - 1);
    reply.status = 206;
    reply.headers.emplace_back("Content-Range", "bytes " + std::to_string(range->first) + "-" + std::to_string(last) + "/" +
                                                    std::to_string(film.size()));
    reply.body = film.substr(range->first, last - range->first + 1);
    return reply;
}

// Captures ranges by value and the film by reference, so the film must outlive the fixture that
// holds this handler.
HttpFixture::Handler film_server(Ranges ranges, const std::string& film = small_film()) {
    return [ranges, &film](const HttpRequest& r) { return film_reply(film, r, ranges); };
}

// The film's address travels percent-encoded in the u parameter. Range and User-Agent are added
// only when given. The method is a parameter so the refusal tests can send HEAD and POST.
platform::SchemeRequest film_request(const std::string& film, std::optional<std::string> range = std::nullopt,
                                     std::optional<std::string> agent = std::nullopt, std::string method = "GET") {
    platform::SchemeRequest request{std::move(method), "velorafilm://localhost/?u=" + percent_encode(film), {}, {}};
    if (range) request.headers.emplace_back("Range", *range);
    if (agent) request.headers.emplace_back("User-Agent", *agent);
    return request;
}

const std::string k_film_url = "http://203.0.113.10/movie/42.ts";
// The content type of the relay's own error bodies, checked by the 502 tests.
const std::string k_text = "text/plain; charset=utf-8";

// What the element asks, and what it must get from each kind of server.
struct KindRow {
    const char* label;
    Ranges server;
    // nullopt means the element sent no Range header at all.
    std::optional<std::string> asked;  // the element's Range
    std::string upstream_range;        // what the server is asked
    std::uint16_t status;
    platform::HeaderList headers;      // exactly, in order
    std::size_t from = 0;              // the film's bytes the element gets
    std::size_t size = 0;
};

// Each row gets a fresh fixture, relay and answer, so no remembered verdict carries over from one
// row to the next.
TEST(FilmRelay, EachKindOfServerGivesTheElementWhatItCanPlay) {
    const auto whole = std::to_string(k_film_size);
    // A 302 whose Location is the film's own address: the element fetches from the server
    // directly.
    const platform::HeaderList to_film = {{"Location", k_film_url}, {"Cache-Control", "no-store"}};
    // Relayed partial answers from a quiet server; the relay adds "Accept-Ranges: bytes" itself.
    const auto ranged = [&](const char* content_range, std::size_t length) {
        return platform::HeaderList{{"Content-Type", "video/mp2t"},
                                    {"Content-Length", std::to_string(length)},
                                    {"Content-Range", content_range},
                                    {"Accept-Ranges", "bytes"},
                                    {"Cache-Control", "no-store"}};
    };
    // Used for servers that send the whole film: the relay cuts the asked slice out of it and says
    // "Accept-Ranges: none".
    const auto cut = [&](const char* content_range, std::size_t length) {
        return platform::HeaderList{{"Content-Type", "video/mp2t"},
                                    {"Content-Length", std::to_string(length)},
                                    {"Content-Range", content_range},
                                    {"Accept-Ranges", "none"},
                                    {"Cache-Control", "no-store"}};
    };
    const platform::HeaderList quiet_whole = {
        {"Content-Type", "video/mp2t"}, {"Content-Length", whole}, {"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}};
    const platform::HeaderList unranged_whole = {
        {"Content-Type", "video/mp2t"}, {"Content-Length", whole}, {"Accept-Ranges", "none"}, {"Cache-Control", "no-store"}};
    const platform::HeaderList unsized_whole = {
        {"Content-Type", "video/mp2t"}, {"Accept-Ranges", "none"}, {"Cache-Control", "no-store"}};
    // A worked row: for "ignored, from 1000" the server sends all 300000 bytes. The relay drops
    // the first 1000 and answers 206 with 299000 bytes. "Just past the end" asks from 300000, the
    // film's size, so the answer is 416 with no Content-Length and an empty body. Unsized rows
    // carry no length, so a range still gets the whole film as 200.
    const std::vector<KindRow> rows = {
        // A server that says it takes ranges: the element goes to the film itself.
        {"said, whole film", Ranges::said, std::nullopt, "bytes=0-", 302, to_film},
        {"said, from 1000", Ranges::said, "bytes=1000-", "bytes=1000-", 302, to_film},
        // Ranges without a word: relayed, and said for it.
        {"quiet, whole film", Ranges::quiet, std::nullopt, "bytes=0-", 200, quiet_whole, 0, k_film_size},
        {"quiet, from 1000", Ranges::quiet, "bytes=1000-", "bytes=1000-", 206,
         ranged("bytes 1000-299999/300000", 299'000), 1000, 299'000},
        {"quiet, 1000 to 1999", Ranges::quiet, "bytes=1000-1999", "bytes=1000-1999", 206,
         ranged("bytes 1000-1999/300000", 1000), 1000, 1000},
        {"quiet, a suffix range reads as the whole film", Ranges::quiet, "bytes=-500", "bytes=0-", 200, quiet_whole, 0,
         k_film_size},
        // The whole film whatever is asked: read from its start, cut where asked.
        {"ignored, whole film", Ranges::ignored, std::nullopt, "bytes=0-", 200, unranged_whole, 0, k_film_size},
        {"ignored, from 0", Ranges::ignored, "bytes=0-", "bytes=0-", 200, unranged_whole, 0, k_film_size},
        {"ignored, from 1000", Ranges::ignored, "bytes=1000-", "bytes=1000-", 206, cut("bytes 1000-299999/300000", 299'000),
         1000, 299'000},
        {"ignored, 1000 to 1999", Ranges::ignored, "bytes=1000-1999", "bytes=1000-1999", 206,
         cut("bytes 1000-1999/300000", 1000), 1000, 1000},
        {"ignored, the last byte", Ranges::ignored, "bytes=299999-", "bytes=299999-", 206,
         cut("bytes 299999-299999/300000", 1), 299'999, 1},
        {"ignored, just past the end", Ranges::ignored, "bytes=300000-", "bytes=300000-", 416,
         {{"Content-Type", "video/mp2t"}, {"Content-Range", "bytes */300000"}, {"Accept-Ranges", "none"},
          {"Cache-Control", "no-store"}}},
        {"saying none, whole film", Ranges::saidNone, std::nullopt, "bytes=0-", 200, unranged_whole, 0, k_film_size},
        {"saying none, from 1000", Ranges::saidNone, "bytes=1000-", "bytes=1000-", 206,
         cut("bytes 1000-299999/300000", 299'000), 1000, 299'000},
        // No length to name a range by: the whole film, as the server sent it.
        {"unsized, whole film", Ranges::unsized, std::nullopt, "bytes=0-", 200, unsized_whole, 0, k_film_size},
        {"unsized, from 1000", Ranges::unsized, "bytes=1000-", "bytes=1000-", 200, unsized_whole, 0, k_film_size},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HttpFixture origin(k_origin, 80, film_server(row.server));
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(film_request(k_film_url, row.asked), answer);
        EXPECT_EQ(answer.heads(), 1);
        EXPECT_EQ(answer.refused_writes(), 0);
        EXPECT_EQ(answer.status(), row.status);
        EXPECT_EQ(answer.headers(), row.headers);
        // EXPECT_TRUE over a comparison keeps a failure from printing 300000-byte strings; only
        // the size is printed.
        EXPECT_TRUE(answer.body() == small_film().substr(row.from, row.size)) << answer.body().size() << " bytes";
        ASSERT_EQ(origin.requests().size(), 1u);
        EXPECT_EQ(origin.requests()[0].target, "/movie/42.ts");
        EXPECT_EQ(origin.requests()[0].header("range"), row.upstream_range);
        // The transfer's connection is its own: nothing stays open after it.
        EXPECT_TRUE(eventually([&] { return origin.open_connections() == 0; }));
    }
}

// The verdict is remembered per film address. After a said film's first answer, a second request
// is redirected without asking the server again, so the server sees 1 request. Quiet and ignored
// films go upstream each time, so it sees 2. A different film adds one more request in every row.
TEST(FilmRelay, TheVerdictIsRememberedPerFilm) {
    struct Row {
        const char* label;
        Ranges server;
        std::uint16_t second_status;  // to "bytes=5000-"
        std::size_t upstream_requests;
    };
    const std::vector<Row> rows = {
        {"a film that takes ranges is sent to its server without asking again", Ranges::said, 302, 1},
        {"a quiet film stays relayed", Ranges::quiet, 206, 2},
        {"a film that ignores ranges stays relayed", Ranges::ignored, 206, 2},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HttpFixture origin(k_origin, 80, film_server(row.server));
        FilmRelay relay(system_resolvers());
        TestAnswer first;
        relay.serve(film_request(k_film_url), first);
        TestAnswer second;
        relay.serve(film_request(k_film_url, "bytes=5000-"), second);
        EXPECT_EQ(second.status(), row.second_status);
        if (row.second_status == 302) EXPECT_EQ(second.header("Location"), k_film_url);
        else EXPECT_TRUE(second.body() == small_film().substr(5000));
        EXPECT_EQ(origin.requests().size(), row.upstream_requests);
        // Another film of the same server is a question of its own.
        TestAnswer other;
        relay.serve(film_request("http://203.0.113.10/movie/43.ts"), other);
        EXPECT_EQ(origin.requests().size(), row.upstream_requests + 1);
    }
}

// Trace of the 32-entry limit. Films 0 to 31 fill it. Asking 0 again makes it the newest without a
// server request. Film 32 then pushes out film 1, the least recently asked. Film 0 is still known,
// so its count stays 1. Film 1 must be asked of the server again, so its count becomes 2.
TEST(FilmRelay, ForgetsTheLeastRecentlyAskedFilmBeyondThirtyTwo) {
    HttpFixture origin(k_origin, 80, film_server(Ranges::said));
    const auto film = [](int n) { return "http://203.0.113.10/film/" + std::to_string(n); };
    const auto asked_of_server = [&](int n) {
        const auto requests = origin.requests();
        return std::count_if(requests.begin(), requests.end(),
                             [&](const HttpRequest& r) { return r.target == "/film/" + std::to_string(n); });
    };
    // Every film here comes from a said server, so each answer is 302 whether the verdict was
    // remembered or fetched.
    const auto ask = [](FilmRelay& relay, const std::string& url) {
        TestAnswer answer;
        relay.serve(film_request(url), answer);
        EXPECT_EQ(answer.status(), 302);
    };
    FilmRelay relay(system_resolvers());
    for (int n = 0; n <= 31; ++n) ask(relay, film(n));
    ask(relay, film(0));  // asked again: film 1 is now the oldest
    EXPECT_EQ(asked_of_server(0), 1);
    ask(relay, film(32));
    ask(relay, film(0));
    EXPECT_EQ(asked_of_server(0), 1);
    ask(relay, film(1));
    EXPECT_EQ(asked_of_server(1), 2);
}

// The panel redirects to a CDN address that carries a token. Range and User-Agent must reach both
// hops. When the CDN takes ranges, the element still gets the panel's film address as Location,
// not the CDN's.
TEST(FilmRelay, RangeAndAgentReachTheAddressThePanelRedirectsTo) {
    struct Row {
        const char* label;
        Ranges cdn;
        std::uint16_t status;
    };
    for (const Row& row : {Row{"the CDN takes ranges: the element goes to the panel's address", Ranges::said, 302},
                           Row{"a quiet CDN: relayed", Ranges::quiet, 206}}) {
        SCOPED_TRACE(row.label);
        HttpFixture panel(k_origin, 80, [](const HttpRequest&) {
            return redirect_reply(302, "http://203.0.113.20/cdn/42.ts?token=short-lived");
        });
        HttpFixture cdn(k_other, 80, film_server(row.cdn));
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(film_request(k_film_url, "bytes=1000-", "TestPlayer/1.0"), answer);
        EXPECT_EQ(answer.status(), row.status);
        if (row.status == 302) EXPECT_EQ(answer.header("Location"), k_film_url);
        else EXPECT_TRUE(answer.body() == small_film().substr(1000));
        for (auto* server : {&panel, &cdn}) {
            ASSERT_EQ(server->requests().size(), 1u);
            EXPECT_EQ(server->requests()[0].header("range"), "bytes=1000-");
            EXPECT_EQ(server->requests()[0].header("user-agent"), "TestPlayer/1.0");
        }
        EXPECT_EQ(cdn.requests()[0].target, "/cdn/42.ts?token=short-lived");
    }
}

// Canaries counts connections made to internal addresses; it must stay at 0. Rows without a
// redirect are refused before the origin is asked. Redirect rows ask the origin once and then
// refuse the hop it names.
TEST(FilmRelay, InternalAddressesAreRefusedWithoutAConnection) {
    Canaries canaries;
    struct Row {
        std::string film;
        std::string redirect;  // the film's server sends the element here, or "" for none
        std::string error;
    };
    const std::vector<Row> rows = {
        {"http://127.0.0.1/movie/1.ts", "", "host intern respins de garda anti-SSRF: 127.0.0.1"},
        {"http://localhost:8080/movie/1.ts", "", "host intern respins de garda anti-SSRF: localhost"},
        {"http://[::1]/movie/1.ts", "", "host intern respins de garda anti-SSRF: [::1]"},
        {"http://rebind.velora.test/movie/1.ts", "", "rebind.velora.test rezolvă într-o adresă privată"},
        {k_film_url, "http://127.0.0.1:8080/movie/1.ts", "host intern respins de garda anti-SSRF: 127.0.0.1"},
        {k_film_url, "http://rebind6.velora.test/movie/1.ts", "rebind6.velora.test rezolvă într-o adresă privată"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.film + " " + row.redirect);
        // Captures row by reference; the fixture is destroyed within the same iteration, so the
        // reference stays valid.
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) { return redirect_reply(302, row.redirect); });
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(film_request(row.film, "bytes=1000-"), answer);
        EXPECT_EQ(answer.status(), 502);
        EXPECT_EQ(answer.header("Content-Type"), k_text);
        EXPECT_EQ(answer.body(), row.error);
        // Only the rows with a redirect reach the origin, for the single request that yields it.
        EXPECT_EQ(origin.requests().size(), row.redirect.empty() ? 0u : 1u);
    }
    EXPECT_EQ(canaries.connections(), 0);
}

// Each failure happens before any head reaches the element. It must surface as a 502 whose text
// body names the failure, with a matching Content-Length.
TEST(FilmRelay, FailuresBeforeAHeadAnswer502WithTheirText) {
    HttpFixture origin(k_origin, 80, chain(k_max_hops));
    struct Row {
        std::string film;
        std::string error;  // ends in "..." when only its start is fixed (libcurl's own texts)
    };
    const std::vector<Row> rows = {
        {"http://203.0.113.20:81/movie/1.ts", "Failed to connect to 203.0.113.20 port 81..."},
        {"http://nowhere.velora.test/movie/1.ts", "Could not resolve host: nowhere.velora.test..."},
        {"http://203.0.113.10/hop/0", "prea multe redirecturi"},
        {"ftp://203.0.113.10/movie/1.ts", "schemă respinsă: ftp"},
        {"not a url", "URL invalid: ..."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.film);
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(film_request(row.film), answer);
        EXPECT_EQ(answer.status(), 502);
        EXPECT_EQ(answer.header("Content-Type"), k_text);
        EXPECT_EQ(answer.header("Content-Length"), std::to_string(answer.body().size()));
        // For libcurl's messages only the part before "..." is compared, since the rest can vary.
        if (row.error.ends_with("...")) EXPECT_TRUE(answer.body().starts_with(row.error.substr(0, row.error.size() - 3))) << answer.body();
        else EXPECT_EQ(answer.body(), row.error);
    }
}

// Every row is refused before any server is asked. Both 405 rows name GET in Allow, and HEAD gets
// its 405 without a body. The 400 rows carry no Allow header.
TEST(FilmRelay, BadRequestsAreRefusedWithoutAskingAnyServer) {
    HttpFixture origin(k_origin, 80, film_server(Ranges::quiet));
    struct Row {
        const char* label;
        platform::SchemeRequest request;
        std::uint16_t status;
        std::string body;
    };
    const std::vector<Row> rows = {
        {"no u", {"GET", "velorafilm://localhost/?t=1", {}, {}}, 400, "lipsește parametrul u"},
        {"no query", {"GET", "velorafilm://localhost/", {}, {}}, 400, "lipsește parametrul u"},
        {"an empty u", {"GET", "velorafilm://localhost/?u=", {}, {}}, 400, "lipsește parametrul u"},
        {"a line break in u", film_request(k_film_url + "\r\nX: 1"), 400, "adresă de film invalidă"},
        {"a letter outside ASCII in u", film_request("http://203.0.113.10/caf\xC3\xA9.ts"), 400, "adresă de film invalidă"},
        {"HEAD, answered without a body", film_request(k_film_url, std::nullopt, std::nullopt, "HEAD"), 405, ""},
        {"POST", film_request(k_film_url, std::nullopt, std::nullopt, "POST"), 405, "metodă neacceptată: POST"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(row.request, answer);
        EXPECT_EQ(answer.status(), row.status);
        EXPECT_EQ(answer.body(), row.body);
        EXPECT_EQ(answer.header("Allow"), row.status == 405 ? "GET" : "(absent)");
    }
    EXPECT_EQ(origin.connections(), 0);
}

// Non-film answers are relayed with their status. Only Content-Type and Content-Range are kept
// (Set-Cookie is dropped), and "Cache-Control: no-store" is appended. A 65537-byte body is cut to
// its first 65536 bytes, while one of exactly 65536 passes whole.
TEST(FilmRelay, OtherAnswersPassThroughWithAtMost64KiBOfTheirBody) {
    const std::string big_page = film_bytes(65'537);
    struct Row {
        const char* label;
        HttpReply reply;
        platform::HeaderList headers;
        std::string body;
    };
    // Replaces text_reply's headers outright, so each row names exactly the headers the server
    // sends.
    const auto with = [](int status, std::string body, std::vector<std::pair<std::string, std::string>> headers) {
        HttpReply r = text_reply(status, std::move(body));
        r.headers = std::move(headers);
        return r;
    };
    const std::vector<Row> rows = {
        {"not found", with(404, "<p>gone</p>", {{"Content-Type", "text/html"}, {"Set-Cookie", "s=1"}}),
         {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}, "<p>gone</p>"},
        {"a server error of 64 KiB and a byte", with(500, big_page, {{"Content-Type", "text/html"}}),
         {{"Content-Type", "text/html"}, {"Cache-Control", "no-store"}}, big_page.substr(0, 65'536)},
        {"a server error of 64 KiB", with(503, big_page.substr(0, 65'536), {}), {{"Cache-Control", "no-store"}},
         big_page.substr(0, 65'536)},
        {"a range past the end", with(416, "", {{"Content-Range", "bytes */300000"}}),
         {{"Content-Range", "bytes */300000"}, {"Cache-Control", "no-store"}}, ""},
        {"a redirect without a Location", with(300, "choices", {}), {{"Cache-Control", "no-store"}}, "choices"},
        {"a redirect to an address that is not plain text",
         with(302, "moved", {{"Location", "http://127.0.0.1/caf\xC3\xA9"}}), {{"Cache-Control", "no-store"}}, "moved"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        HttpFixture origin(k_origin, 80, [&](const HttpRequest&) { return row.reply; });
        FilmRelay relay(system_resolvers());
        TestAnswer answer;
        relay.serve(film_request(k_film_url), answer);
        EXPECT_EQ(answer.heads(), 1);
        EXPECT_EQ(answer.status(), row.reply.status);
        EXPECT_EQ(answer.headers(), row.headers);
        EXPECT_TRUE(answer.body() == row.body) << answer.body().size() << " bytes";
        EXPECT_TRUE(eventually([&] { return origin.open_connections() == 0; }));
    }
}

TEST(FilmRelay, AnErrorLeavesTheVerdictAsItWas) {
    std::atomic<int> served{0};
    // served counts answers: the first is quiet, the second (served == 1) is a 503, and later ones
    // are quiet again.
    HttpFixture origin(k_origin, 80, [&](const HttpRequest& r) {
        // Quiet, then an error, then quiet again.
        return served++ == 1 ? text_reply(503, "busy") : film_reply(small_film(), r, Ranges::quiet);
    });
    FilmRelay relay(system_resolvers());
    // The first request has no range (200), the second meets the 503, and the third asks
    // "bytes=10-" (206). The log must show the quiet verdict on all three lines, so the 503
    // changed nothing.
    for (const int status : {200, 503, 206}) {
        TestAnswer answer;
        relay.serve(film_request(k_film_url, status == 206 ? std::optional<std::string>("bytes=10-") : std::nullopt), answer);
        EXPECT_EQ(answer.status(), status);
    }
    const std::string log = read_log();
    EXPECT_NE(log.find("[film] GET interval=(întreg) răspuns=200 verdict=tacit"), std::string::npos) << log;
    EXPECT_NE(log.find("[film] GET interval=(întreg) răspuns=503 verdict=tacit"), std::string::npos) << log;
    EXPECT_NE(log.find("[film] GET interval=10- răspuns=206 verdict=tacit"), std::string::npos) << log;
}

// The log line masks the two path segments before the file name and the token's value. The checks
// for "secret7" and "abc" confirm neither reaches the log. One newline in the log means exactly
// one line for this request.
TEST(FilmRelay, LogsOneLinePerRequestWithTheFilmsCredentialsMasked) {
    HttpFixture origin(k_origin, 80, film_server(Ranges::ignored));
    FilmRelay relay(system_resolvers());
    TestAnswer answer;
    relay.serve(film_request("http://203.0.113.10/movie/user7/secret7/42.ts?token=abc", "bytes=1000-1999"), answer);
    EXPECT_EQ(answer.status(), 206);
    const std::string log = read_log();
    EXPECT_NE(log.find("[film] GET interval=1000-1999 răspuns=206 verdict=ignoră "
                       "http://203.0.113.10/movie/***/***/42.ts?token=***"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("secret7"), std::string::npos);
    EXPECT_EQ(log.find("abc"), std::string::npos);
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1);
}

// A film of 32 MiB whose first answer sends a piece and then holds the rest
// back (noticing meanwhile when its client closes); any later answer is
// sent at once.
struct HeldFilm {
    // 128 KiB is the piece the first answer sends before it stalls.
    static constexpr std::size_t k_first_piece = 128 * 1024;
    // 32 << 20 bytes, which is 32 MiB: far more than the first piece, so the held transfer cannot
    // finish on its own.
    explicit HeldFilm(Ranges how) : film(film_bytes(32 << 20)), ranges(how) {}
    HttpFixture::Handler handler() {
        // Captures this, so the HeldFilm must outlive the fixture. Each test declares it first, so
        // it is destroyed last.
        return [this](const HttpRequest& r) {
            HttpReply reply = film_reply(film, r, ranges);
            // served is atomic because the handler may run on the fixture's threads. Only the
            // first answer stalls, for 120 seconds after its first piece.
            if (served++ == 0) {
                reply.piece_bytes = k_first_piece;
                reply.piece_delay_ms = 120'000;
            }
            return reply;
        };
    }
    std::string film;
    Ranges ranges;
    std::atomic<int> served{0};
};

// The first request runs on its own thread and blocks on the stalled server. The second, on the
// main thread, must abandon the first before connecting, so the server sees 2 connections but
// never 2 open at once. A quiet server cuts short only the first answer. An ignored server also
// has its second, whole-film answer cut once the range is sent, hence 2.
TEST(FilmRelay, ANewerRequestStopsTheFilmsTransferBeforeAskingItsServer) {
    struct Row {
        const char* label;
        Ranges ranges;
        int cut_short;  // answers the server could not finish
    };
    for (const Row& row : {Row{"quiet: the range asked is all the server sends", Ranges::quiet, 1},
                           Row{"ignored: the film is cut off after the range asked", Ranges::ignored, 2}}) {
        SCOPED_TRACE(row.label);
        HeldFilm held(row.ranges);
        HttpFixture origin(k_origin, 80, held.handler());
        FilmRelay relay(system_resolvers());
        TestAnswer first;
        // std::async with launch::async runs serve on a new thread, so the main thread can issue
        // the second request while the first is blocked.
        auto streaming = std::async(std::launch::async, [&] { relay.serve(film_request(k_film_url), first); });
        // All the server sends for now: the transfer waits on it, with no
        // write of its own to find its answer abandoned.
        ASSERT_TRUE(first.wait_for_body(HeldFilm::k_first_piece));

        TestAnswer second;
        relay.serve(film_request(k_film_url, "bytes=1000-1999"), second);
        EXPECT_EQ(second.status(), 206);
        EXPECT_TRUE(second.body() == held.film.substr(1000, 1000));
        EXPECT_TRUE(first.abandoned());
        // A guard only: the first request has ended long before.
        ASSERT_EQ(streaming.wait_for(std::chrono::minutes(2)), std::future_status::ready);
        EXPECT_EQ(first.status(), 200);
        EXPECT_LT(first.body().size(), held.film.size());
        EXPECT_EQ(origin.connections(), 2);
        EXPECT_EQ(origin.most_open(), 1);
        EXPECT_TRUE(eventually([&] { return origin.cut_short() == row.cut_short; })) << origin.cut_short();
    }
}

// The answer leaves after 100000 bytes, fewer than the 128 KiB the server sends before stalling.
// The test expects exactly one write refused after the departure; the relay must then stop and
// close the upstream connection.
TEST(FilmRelay, APlayerThatLeavesMidFilmEndsTheTransfer) {
    HeldFilm held(Ranges::quiet);
    HttpFixture origin(k_origin, 80, held.handler());
    FilmRelay relay(system_resolvers());
    TestAnswer answer(100'000);
    relay.serve(film_request(k_film_url), answer);
    EXPECT_EQ(answer.status(), 200);
    EXPECT_GE(answer.body().size(), 100'000u);
    EXPECT_TRUE(answer.body() == held.film.substr(0, answer.body().size()));
    // Nothing is written after the answer has said no.
    EXPECT_EQ(answer.refused_writes(), 1);
    EXPECT_TRUE(eventually([&] { return origin.cut_short() == 1 && origin.open_connections() == 0; }));
    EXPECT_NE(read_log().find("răspuns=200 verdict=tacit oprit=client-plecat"), std::string::npos);
}

TEST(FilmRelay, APlayerThatLeavesBeforeTheHeadEndsTheRequest) {
    // arrived opens once the request reaches the server. answer_late keeps the server from
    // answering until it is opened.
    Latch arrived;
    Latch answer_late;
    HttpFixture origin(k_origin, 80, [&](const HttpRequest& r) {
        arrived.open();
        answer_late.wait();
        return film_reply(small_film(), r, Ranges::quiet);
    });
    // Declared after origin, so it is destroyed first and opens answer_late. This releases the
    // stalled handler before the fixture shuts down.
    const OpenOnExit release{answer_late};
    FilmRelay relay(system_resolvers());
    TestAnswer answer;
    auto waiting = std::async(std::launch::async, [&] { relay.serve(film_request(k_film_url), answer); });
    arrived.wait();
    // The player leaves while the relay is still waiting for the server's head; no head may reach
    // the answer afterwards.
    answer.leave();
    // A guard only. Without the cancel the request would wait on the server
    // until the stall limit, and its line would carry that error.
    ASSERT_EQ(waiting.wait_for(std::chrono::minutes(2)), std::future_status::ready);
    EXPECT_EQ(answer.heads(), 0);
    EXPECT_TRUE(eventually([&] { return origin.open_connections() == 0; }));
    // The log line must show no response and an unknown verdict, ended by the client leaving.
    EXPECT_NE(read_log().find("răspuns=(niciunul) verdict=necunoscut oprit=client-plecat http://203.0.113.10/movie/42.ts\n"),
              std::string::npos)
        << read_log();
}

}  // namespace
}  // namespace velora::test
