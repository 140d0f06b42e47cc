#pragma once
// What the film relay answers the media element, from what the film's server
// answered: pure, no network. WebKit's media source takes an answer with a
// length as seekable unless it says "Accept-Ranges: none", and then resumes a
// download with "Range: bytes=<where it stopped>-"; a server that answers
// that with the whole film fails the film.
#include "net/guarded_stream.hpp"
#include "platform/scheme.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// What the relay has learnt of a film's server.
enum class FilmVerdict {
    unknown,  // not asked yet, or its answers said nothing of ranges (an error)
    direct,   // answers ranges and says so: the element goes to the film itself
    quiet,    // answers ranges without "Accept-Ranges: bytes": relayed, said for it
    ignores,  // answers a range with the whole film: relayed as a film without ranges
};

std::string_view to_string(FilmVerdict verdict);

// Of a server's answer that is no film (an error page), the most the element
// is given: enough to read what went wrong.
inline constexpr std::uint64_t k_passed_body_bytes = 64 * 1024;

// One byte range: "bytes=first-" or "bytes=first-last".
struct ByteRange {
    std::uint64_t first = 0;
    std::optional<std::uint64_t> last;
};

// The range a Range header asks for; none for anything but a single range
// of the forms above (a suffix range, several ranges, last before first,
// another unit), which is then read as the whole film.
std::optional<ByteRange> parse_byte_range(std::string_view value);

// The Range header value for `range`: "bytes=first-" or "bytes=first-last".
std::string range_value(const ByteRange& range);

// A Content-Range header: "bytes first-last/total", total none for "*".
struct ContentRange {
    std::uint64_t first = 0;
    std::uint64_t last = 0;
    std::optional<std::uint64_t> total;
};
std::optional<ContentRange> parse_content_range(std::string_view value);

// What the element gets once the server's final head has come.
struct FilmAnswer {
    FilmVerdict verdict = FilmVerdict::unknown;  // the server's, or the one known before for an error
    bool redirect = false;                       // sent to the film's own address: nothing is relayed
    std::uint16_t status = 0;
    platform::HeaderList headers;
    // Body bytes of the server's dropped before the head goes to the
    // element (a server that ignores ranges sends the film from its start).
    std::uint64_t skip = 0;
    std::optional<std::uint64_t> length;  // body bytes relayed at most; none: to the body's end
};

// The element asked `asked` (none: the whole film) of `film`, as given; the
// server's final head is `upstream`, the verdict known before `known`.
FilmAnswer film_answer(const StreamHead& upstream, const std::optional<ByteRange>& asked, FilmVerdict known,
                       std::string_view film);

// The element is sent to the film's own address: a server that takes ranges
// serves it better than a relay (and follows its panel's redirect itself, to
// an address whose token may be short-lived).
FilmAnswer redirect_answer(std::string_view film);

}  // namespace velora
