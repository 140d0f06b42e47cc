#include "net/film_relay.hpp"

#include "base/diagnostic_log.hpp"
#include "net/guarded_stream.hpp"
#include "net/request_headers.hpp"
#include "net/serve.hpp"

#include <algorithm>
#include <atomic>
#include <functional>

namespace velora {
namespace {

constexpr std::string_view k_text_type = "text/plain; charset=utf-8";
// Why a request ended without its answer (the log's "oprit=").
constexpr std::string_view k_superseded = "cerere-nouă";
constexpr std::string_view k_client_gone = "client-plecat";

}  // namespace

// One request's hold on its film, as the film's newest.
struct FilmRelay::Claim {
    platform::StreamResponder* answer;
    std::atomic<bool> stop{false};  // a newer request for the film wants its server
};

// What the log line says of a request.
struct FilmRelay::Outcome {
    std::string film;
    std::optional<ByteRange> asked;
    std::uint16_t status = 0;  // answered; 0 when nothing was
    FilmVerdict verdict = FilmVerdict::unknown;
    std::string_view stopped;
    std::string error;
};

namespace {

void answer_head(platform::StreamResponder& answer, std::uint16_t status, const platform::HeaderList& headers,
                 std::uint16_t& answered) {
    if (answer.head(status, headers)) answered = status;
}

// The relay's own short answers: a refusal, or a failure's text.
void answer_text(platform::StreamResponder& answer, std::uint16_t status, std::string_view text, std::uint16_t& answered,
                 platform::HeaderList extra = {}) {
    platform::HeaderList headers = {{"Content-Type", std::string(k_text_type)},
                                    {"Content-Length", std::to_string(text.size())},
                                    {"Cache-Control", "no-store"}};
    headers.insert(headers.end(), extra.begin(), extra.end());
    answer_head(answer, status, headers, answered);
    if (answered == status && !text.empty()) answer.write(text);
}

// Takes the server's answer to the element as film_answer says, a piece at
// a time: nothing of the film is held beyond the piece in hand.
class ElementSink final : public StreamSink {
public:
    using Learn = std::function<void(FilmVerdict)>;
    ElementSink(platform::StreamResponder& answer, const std::atomic<bool>& superseded, const std::optional<ByteRange>& asked,
                FilmVerdict known, std::string_view film, Learn learn)
        : m_answer(answer), m_superseded(superseded), m_asked(asked), m_known(known), m_film(film), m_learn(std::move(learn)) {}

    bool head(const StreamHead& upstream) override {
        m_plan = film_answer(upstream, m_asked, m_known, m_film);
        m_learn(m_plan.verdict);
        // Answered once the server's connection has closed, so the element
        // never finds a second one open to the film's server.
        if (m_plan.redirect) return false;
        if (m_plan.skip == 0 && !send_head()) return false;
        return wants_more();
    }

    bool body(std::string_view piece) override {
        if (m_plan.skip > 0) {
            const auto dropped = static_cast<std::size_t>(std::min<std::uint64_t>(m_plan.skip, piece.size()));
            piece.remove_prefix(dropped);
            m_plan.skip -= dropped;
            if (m_plan.skip > 0) return true;
            if (!send_head()) return false;
        }
        if (m_plan.length) {
            piece = piece.substr(0, static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), *m_plan.length)));
            *m_plan.length -= piece.size();
        }
        if (!piece.empty() && !m_answer.write(piece)) return mark_client_left();
        return wants_more();
    }

    bool cancelled() override {
        if (m_superseded.load() || m_answer.gone()) m_client_left = true;
        return m_client_left;
    }

    [[nodiscard]] bool redirected() const { return m_plan.redirect; }
    [[nodiscard]] bool head_tried() const { return m_head_tried; }
    [[nodiscard]] std::uint16_t answered() const { return m_answered; }
    // Whether the transfer ended because the answer could go on no longer
    // (the player closed, or a newer request took the film), not at its end.
    [[nodiscard]] bool client_left() const { return m_client_left; }

private:
    bool send_head() {
        m_head_tried = true;
        answer_head(m_answer, m_plan.status, m_plan.headers, m_answered);
        return m_answered != 0 || mark_client_left();
    }
    bool mark_client_left() {
        m_client_left = true;
        return false;
    }
    [[nodiscard]] bool wants_more() const { return !m_plan.length || *m_plan.length > 0; }

    platform::StreamResponder& m_answer;
    const std::atomic<bool>& m_superseded;
    const std::optional<ByteRange>& m_asked;
    FilmVerdict m_known;
    std::string_view m_film;
    Learn m_learn;
    FilmAnswer m_plan;
    bool m_head_tried = false;
    bool m_client_left = false;
    std::uint16_t m_answered = 0;
};

std::string log_line(std::string_view method, const std::optional<ByteRange>& asked, std::uint16_t status,
                     FilmVerdict verdict, std::string_view stopped, std::string_view error, std::string_view film) {
    std::string line = "[film] " + std::string(method) + " interval=" +
                       (asked ? range_value(*asked).substr(std::string_view("bytes=").size()) : std::string("(întreg)")) +
                       " răspuns=" + (status != 0 ? std::to_string(status) : std::string("(niciunul)")) +
                       " verdict=" + std::string(to_string(verdict));
    if (!stopped.empty()) line += " oprit=" + std::string(stopped);
    if (!error.empty()) line += " eroare=" + std::string(error);
    // The log writer masks the credentials a film's path or query carries.
    return line + " " + (film.empty() ? std::string("(fără adresă)") : std::string(film));
}

}  // namespace

// Makes a request its film's newest: the transfer of the one before is told
// to stop (its answer abandoned, so a write blocked on a slow player returns
// at once), and the film's server is asked nothing until it has ended. Lets
// go of the film, whatever way the request ends.
class FilmRelay::Hold {
public:
    Hold(FilmRelay& relay, Film& film, Claim& claim, std::unique_lock<std::mutex>& lock)
        : m_relay(relay), m_film(film), m_claim(claim) {
        if (film.newest != nullptr) {
            film.newest->stop = true;
            film.newest->answer->abandon();
        }
        film.newest = &claim;
        relay.m_transfer_ended.wait_for(lock, k_film_handover_wait, [&] { return film.transfers == 0 || claim.stop; });
        if (!claim.stop) {
            ++film.transfers;
            m_counted = true;
        }
    }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    ~Hold() {
        std::lock_guard lock(m_relay.m_mutex);
        if (m_counted) --m_film.transfers;
        if (m_film.newest == &m_claim) m_film.newest = nullptr;
        m_relay.m_transfer_ended.notify_all();
    }

private:
    FilmRelay& m_relay;
    Film& m_film;
    Claim& m_claim;
    bool m_counted = false;
};

FilmRelay::FilmRelay(FetchResolvers resolvers) : m_resolvers(std::move(resolvers)) {}

FilmRelay::Film& FilmRelay::film_locked(const std::string& address) {
    auto it = m_films.find(address);
    if (it == m_films.end()) {
        // A film a request holds is never forgotten under it; were all of
        // them held, the map grows by those requests alone, until they end.
        if (m_films.size() >= k_films_remembered) {
            auto oldest = m_films.end();
            for (auto f = m_films.begin(); f != m_films.end(); ++f) {
                const bool idle = f->second.newest == nullptr && f->second.transfers == 0;
                if (idle && (oldest == m_films.end() || f->second.used < oldest->second.used)) oldest = f;
            }
            if (oldest != m_films.end()) m_films.erase(oldest);
        }
        it = m_films.emplace(address, Film{}).first;
    }
    it->second.used = ++m_clock;
    return it->second;
}

void FilmRelay::serve(const platform::SchemeRequest& request, platform::StreamResponder& answer) {
    Outcome out;
    // On the request's thread an escaping exception would end the program.
    try {
        relay(request, answer, out);
    } catch (const std::exception& e) {
        out.error = e.what();
    } catch (...) {
        out.error = "eroare necunoscută";
    }
    write_log_line(log_line(request.method, out.asked, out.status, out.verdict, out.stopped, out.error, out.film));
}

void FilmRelay::relay(const platform::SchemeRequest& request, platform::StreamResponder& answer, Outcome& out) {
    // An answer to HEAD carries no body, whatever it says.
    if (request.method != "GET")
        return answer_text(answer, 405, request.method == "HEAD" ? "" : "metodă neacceptată: " + request.method, out.status,
                           {{"Allow", "GET"}});
    const std::optional<std::string> film = read_proxy_query(uri_query(request.uri)).target;
    if (!film || film->empty()) return answer_text(answer, 400, "lipsește parametrul u", out.status);
    out.film = *film;
    // The address may go back to the element as a Location header, as given.
    if (!is_plain_header_value(*film)) return answer_text(answer, 400, "adresă de film invalidă", out.status);
    const std::string* range = first_header(request.headers, "range");
    out.asked = range != nullptr ? parse_byte_range(*range) : std::nullopt;

    Claim claim{&answer};
    std::unique_lock lock(m_mutex);
    Film& entry = film_locked(*film);
    std::optional<Hold> hold;
    if (entry.verdict != FilmVerdict::direct) hold.emplace(*this, entry, claim, lock);
    // Read after the wait: the transfer waited for may have found the film direct.
    out.verdict = entry.verdict;
    lock.unlock();
    if (claim.stop) {
        out.stopped = k_superseded;
        return;
    }
    const auto send_redirect = [&] {
        const FilmAnswer to_film = redirect_answer(*film);
        answer_head(answer, to_film.status, to_film.headers, out.status);
    };
    if (out.verdict == FilmVerdict::direct) return send_redirect();

    HeaderPairs headers = {{"Range", range_value(out.asked.value_or(ByteRange{}))}};
    if (const std::string* agent = first_header(request.headers, "user-agent");
        agent != nullptr && !agent->empty() && is_plain_header_value(*agent))
        headers.emplace_back("User-Agent", *agent);
    ElementSink sink(answer, claim.stop, out.asked, out.verdict, *film, [&](FilmVerdict learnt) {
        std::lock_guard learning(m_mutex);
        entry.verdict = learnt;
        out.verdict = learnt;
    });
    const std::optional<std::string> failure = guarded_stream(*film, headers, sink, m_resolvers);
    if (failure) out.error = *failure;
    if (sink.redirected()) return send_redirect();
    out.status = sink.answered();
    if (sink.client_left() || (!sink.head_tried() && (claim.stop || answer.gone()))) {
        out.stopped = claim.stop ? k_superseded : k_client_gone;
        return;
    }
    if (sink.head_tried()) return;
    // No head from the server, or a body that ended before the range asked
    // of a server that sends the whole film.
    answer_text(answer, 502, failure ? *failure : "serverul a trimis mai puțin decât începutul cerut", out.status);
}

}  // namespace velora
