#include "net/film_answer.hpp"

#include "net/request_headers.hpp"

#include <algorithm>
#include <charconv>

namespace velora {
namespace {

constexpr std::string_view k_no_store = "no-store";

// Digits only, nothing around them; none on overflow.
std::optional<std::uint64_t> decimal(std::string_view text) {
    std::uint64_t out = 0;
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), out);
    if (r.ec != std::errc() || r.ptr != text.data() + text.size()) return std::nullopt;
    return out;
}

// Only a value that is plain text throughout is copied into the element's
// answer: anything else could end the header early and start another.
const std::string* plain_header(const HeaderPairs& headers, std::string_view name) {
    const std::string* v = first_header(headers, name);
    return v != nullptr && is_plain_header_value(*v) ? v : nullptr;
}

// Whether any header `name` lists `token` (a comma-separated list, any case).
bool lists_token(const HeaderPairs& headers, std::string_view name, std::string_view token) {
    for (const auto& [n, v] : headers) {
        if (!same_name(n, name)) continue;
        std::string_view rest = v;
        while (true) {
            const std::size_t comma = rest.find(',');
            if (same_name(trim_value(rest.substr(0, comma)), token)) return true;
            if (comma == std::string_view::npos) break;
            rest.remove_prefix(comma + 1);
        }
    }
    return false;
}

// Builds an answer's headers in one order whatever the case.
class Headers {
public:
    Headers& add(std::string name, std::string value) {
        m_list.emplace_back(std::move(name), std::move(value));
        return *this;
    }
    Headers& add_if(std::string name, const std::string* value) {
        if (value != nullptr) add(std::move(name), *value);
        return *this;
    }
    Headers& add_if(std::string name, std::optional<std::uint64_t> value) {
        if (value) add(std::move(name), std::to_string(*value));
        return *this;
    }
    platform::HeaderList take() { return std::move(m_list); }

private:
    platform::HeaderList m_list;
};

// A server that answers ranges without saying so: relayed, and said for it.
FilmAnswer quiet_answer(const StreamHead& upstream, const std::optional<ByteRange>& asked) {
    const std::string* range_text = plain_header(upstream.headers, "content-range");
    const auto range = range_text != nullptr ? parse_content_range(*range_text) : std::nullopt;
    FilmAnswer a;
    a.verdict = FilmVerdict::quiet;
    Headers h;
    h.add_if("Content-Type", plain_header(upstream.headers, "content-type"));
    if (!asked) {
        // The element asked the whole film; the server was asked from byte 0.
        a.status = 200;
        h.add_if("Content-Length", range ? range->total : std::nullopt);
    } else {
        a.status = 206;
        const std::string* length = plain_header(upstream.headers, "content-length");
        std::optional<std::uint64_t> sent = length != nullptr ? decimal(*length) : std::nullopt;
        if (!sent && range) sent = range->last - range->first + 1;
        h.add_if("Content-Length", sent).add_if("Content-Range", range_text);
    }
    h.add_if("Content-Encoding", plain_header(upstream.headers, "content-encoding"));
    h.add("Accept-Ranges", "bytes").add("Cache-Control", std::string(k_no_store));
    a.headers = h.take();
    return a;
}

// A server that sent the whole film for a range. Told "Accept-Ranges: none",
// the element reads it to the end and never stops to resume; a range it
// asks anyway is cut from the whole, as ffmpeg does with such servers.
FilmAnswer whole_answer(const StreamHead& upstream, const std::optional<ByteRange>& asked) {
    const std::string* encoding = plain_header(upstream.headers, "content-encoding");
    const std::string* length_text = plain_header(upstream.headers, "content-length");
    // A coded body's length is not the film's: no range can be cut from it.
    const auto length = encoding == nullptr && length_text != nullptr ? decimal(*length_text) : std::nullopt;
    FilmAnswer a;
    a.verdict = FilmVerdict::ignores;
    Headers h;
    h.add_if("Content-Type", plain_header(upstream.headers, "content-type"));
    // Without a length no range can be named: the element gets the whole
    // film, as the server sent it.
    if (!asked || asked->first == 0 || !length) {
        a.status = 200;
        h.add_if("Content-Length", length);
    } else if (asked->first >= *length) {
        a.status = 416;
        a.length = 0;
        h.add("Content-Range", "bytes */" + std::to_string(*length));
    } else {
        const std::uint64_t last = std::min(asked->last.value_or(*length - 1), *length - 1);
        a.status = 206;
        a.skip = asked->first;
        a.length = last - asked->first + 1;
        h.add_if("Content-Length", a.length)
            .add("Content-Range", "bytes " + std::to_string(asked->first) + "-" + std::to_string(last) + "/" +
                                      std::to_string(*length));
    }
    h.add_if("Content-Encoding", encoding);
    h.add("Accept-Ranges", "none").add("Cache-Control", std::string(k_no_store));
    a.headers = h.take();
    return a;
}

// Anything else (an error, a redirect that cannot be followed) goes to the
// element as the server said it, and says nothing of ranges.
FilmAnswer passed_answer(const StreamHead& upstream, FilmVerdict known) {
    FilmAnswer a;
    a.verdict = known;
    a.status = upstream.status;
    a.length = k_passed_body_bytes;
    Headers h;
    h.add_if("Content-Type", plain_header(upstream.headers, "content-type"));
    // Where a range lay past the film's end, the length the server gives.
    if (upstream.status == 416) h.add_if("Content-Range", plain_header(upstream.headers, "content-range"));
    h.add("Cache-Control", std::string(k_no_store));
    a.headers = h.take();
    return a;
}

}  // namespace

std::string_view to_string(FilmVerdict verdict) {
    switch (verdict) {
    case FilmVerdict::unknown: return "necunoscut";
    case FilmVerdict::direct: return "direct";
    case FilmVerdict::quiet: return "tacit";
    case FilmVerdict::ignores: return "ignoră";
    }
    return "?";
}

std::optional<ByteRange> parse_byte_range(std::string_view value) {
    constexpr std::string_view unit = "bytes=";
    if (value.size() < unit.size() || !same_name(value.substr(0, unit.size()), unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    ByteRange r;
    const auto first = decimal(value.substr(0, dash));
    if (!first) return std::nullopt;
    r.first = *first;
    const std::string_view last = value.substr(dash + 1);
    if (!last.empty()) {
        r.last = decimal(last);
        if (!r.last || *r.last < r.first) return std::nullopt;
    }
    return r;
}

std::string range_value(const ByteRange& range) {
    return "bytes=" + std::to_string(range.first) + "-" + (range.last ? std::to_string(*range.last) : std::string());
}

std::optional<ContentRange> parse_content_range(std::string_view value) {
    constexpr std::string_view unit = "bytes ";
    if (value.size() < unit.size() || !same_name(value.substr(0, unit.size()), unit)) return std::nullopt;
    value.remove_prefix(unit.size());
    const std::size_t dash = value.find('-');
    const std::size_t slash = value.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) return std::nullopt;
    const auto first = decimal(value.substr(0, dash));
    const auto last = decimal(value.substr(dash + 1, slash - dash - 1));
    const std::string_view total_text = value.substr(slash + 1);
    const auto total = total_text == "*" ? std::nullopt : decimal(total_text);
    if (!first || !last || *last < *first || (total_text != "*" && (!total || *last >= *total))) return std::nullopt;
    return ContentRange{*first, *last, total};
}

FilmAnswer redirect_answer(std::string_view film) {
    FilmAnswer a;
    a.verdict = FilmVerdict::direct;
    a.redirect = true;
    a.status = 302;
    a.length = 0;
    a.headers = Headers().add("Location", std::string(film)).add("Cache-Control", std::string(k_no_store)).take();
    return a;
}

FilmAnswer film_answer(const StreamHead& upstream, const std::optional<ByteRange>& asked, FilmVerdict known,
                       std::string_view film) {
    if (upstream.status == 206 && lists_token(upstream.headers, "accept-ranges", "bytes")) return redirect_answer(film);
    if (upstream.status == 206) return quiet_answer(upstream, asked);
    if (upstream.status == 200) return whole_answer(upstream, asked);
    return passed_answer(upstream, known);
}

}  // namespace velora
