/*
 * Tests how a film is served to the page's media element. Two parsers are covered:
 * parse_byte_range reads the element's Range header into a single ByteRange, and
 * parse_content_range reads a server's Content-Range. film_answer takes the server's StreamHead,
 * the requested range and an earlier FilmVerdict, then decides whether the element is redirected
 * straight to the server, which status to give, how many bytes to skip and which headers to pass
 * on. Every unreadable header form falls back to no range at all.
 */
#include "net/film_answer.hpp"

#include <gtest/gtest.h>

namespace {

using velora::ByteRange;
using velora::ContentRange;

// Only "bytes=first-" and "bytes=first-last" are read, with plain decimal numbers up to 2^64 - 1
// and last not before first. The unit may be in any case. Suffixes, lists, signs, hex and stray
// blanks all give nullopt.
TEST(FilmAnswer, ReadsOneByteRangeAndNothingElse) {
    struct Row {
        const char* value;
        std::optional<ByteRange> range;  // none: the whole film
    } rows[] = {
        // the two forms
        {"bytes=0-", ByteRange{0, std::nullopt}},
        {"bytes=1000-", ByteRange{1000, std::nullopt}},
        {"bytes=1000-1999", ByteRange{1000, 1999}},
        {"bytes=7-7", ByteRange{7, 7}},
        {"Bytes=5-", ByteRange{5, std::nullopt}},  // the unit in any case
        {"bytes=18446744073709551615-", ByteRange{18'446'744'073'709'551'615ULL, std::nullopt}},
        // anything else reads as the whole film
        {"bytes=18446744073709551616-", std::nullopt},  // one past the largest number
        {"bytes=8-7", std::nullopt},                    // last before first
        {"bytes=-500", std::nullopt},                   // a suffix
        {"bytes=0-1,5-6", std::nullopt},                // several
        {"bytes=", std::nullopt},
        {"bytes=-", std::nullopt},
        {"bytes=5", std::nullopt},
        {"bytes= 5-", std::nullopt},
        {"bytes=+5-", std::nullopt},
        {"bytes=5-+7", std::nullopt},
        {"bytes=0x10-", std::nullopt},
        {"bytes=5- ", std::nullopt},
        {"items=5-", std::nullopt},
        {"bytes 5-", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const auto got = velora::parse_byte_range(row.value);
        // ASSERT stops this row on a mismatch, because the later lines dereference both optionals.
        ASSERT_EQ(got.has_value(), row.range.has_value());
        if (!got) continue;
        EXPECT_EQ(got->first, row.range->first);
        EXPECT_EQ(got->last, row.range->last);
        // Asked of the server as the element asked it.
        if (std::string_view(row.value).starts_with("bytes=")) {
            EXPECT_EQ(velora::range_value(*got), row.value);
        }
    }
}

TEST(FilmAnswer, ReadsAServersContentRange) {
    struct Row {
        const char* value;
        std::optional<ContentRange> range;
    } rows[] = {
        {"bytes 0-99/100", ContentRange{0, 99, 100}},
        {"bytes 10-19/*", ContentRange{10, 19, std::nullopt}},
        {"BYTES 0-0/1", ContentRange{0, 0, 1}},
        {"bytes 0-100/100", std::nullopt},  // past the length
        {"bytes 5-4/100", std::nullopt},
        {"bytes */100", std::nullopt},      // an unsatisfied range names no bytes
        {"bytes 0-99", std::nullopt},
        {"bytes 0-99/", std::nullopt},
        {"bytes 0-99/1x", std::nullopt},
        {"bytes=0-99/100", std::nullopt},
        {"0-99/100", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value);
        const auto got = velora::parse_content_range(row.value);
        ASSERT_EQ(got.has_value(), row.range.has_value());
        if (!got) continue;
        EXPECT_EQ(got->first, row.range->first);
        EXPECT_EQ(got->last, row.range->last);
        EXPECT_EQ(got->total, row.range->total);
    }
}

// redirect, and with it the direct verdict, is set only for a 206 whose Accept-Ranges headers
// contain the exact token bytes, case-insensitively, as one comma-separated item across any number
// of headers. A 200 with the header does not count.
TEST(FilmAnswer, OnlyARangeAnswerThatListsBytesSendsTheElementToTheFilm) {
    struct Row {
        std::uint16_t status;
        velora::HeaderPairs headers;
        bool redirect;
    } rows[] = {
        {206, {{"Accept-Ranges", "bytes"}}, true},
        {206, {{"accept-ranges", "BYTES"}}, true},
        {206, {{"Accept-Ranges", " none , bytes "}}, true},  // a list, blanks around its items
        {206, {{"Accept-Ranges", "none"}, {"Accept-Ranges", "bytes"}}, true},
        {206, {{"Accept-Ranges", "none"}}, false},
        {206, {{"Accept-Ranges", "bytesx"}}, false},
        {206, {{"Accept-Ranges", "bytes;q=1"}}, false},
        {206, {{"X-Accept-Ranges", "bytes"}}, false},
        {206, {}, false},
        {200, {{"Accept-Ranges", "bytes"}}, false},  // said, but the range was not answered
    };
    for (const auto& row : rows) {
        // No range was asked and no earlier verdict is known, so the decision rests on the status
        // and headers alone.
        const velora::StreamHead head{"http://203.0.113.10/f.ts", row.status, row.headers};
        SCOPED_TRACE(std::to_string(row.status) + " " + (row.headers.empty() ? "" : row.headers.back().second));
        const auto answer = velora::film_answer(head, std::nullopt, velora::FilmVerdict::unknown, "http://panel/f.ts");
        EXPECT_EQ(answer.redirect, row.redirect);
        EXPECT_EQ(answer.verdict == velora::FilmVerdict::direct, row.redirect);
    }
}

// Values carrying CR or LF, bytes above 0x7F or control bytes are dropped rather than copied. Only
// the headers film_answer adds itself remain, and the 206 status is kept.
TEST(FilmAnswer, CopiesNoServerHeaderThatIsNotPlainText) {
    const velora::StreamHead head{"http://203.0.113.10/f.ts",
                                  206,
                                  {{"Content-Type", "video/mp2t\r\nSet-Cookie: s=1"},
                                   {"Content-Range", "bytes 0-9/10\x80"},
                                   {"Content-Encoding", "\x01"}}};
    const auto answer = velora::film_answer(head, ByteRange{0, std::nullopt}, velora::FilmVerdict::unknown, "http://x/f.ts");
    EXPECT_EQ(answer.status, 206);
    const velora::platform::HeaderList expected = {{"Accept-Ranges", "bytes"}, {"Cache-Control", "no-store"}};
    EXPECT_EQ(answer.headers, expected);
}

TEST(FilmAnswer, ACodedWholeFilmKeepsItsCodingAndIsNeverCut) {
    // Its length counts coded bytes: no range of the film can be named by it.
    const velora::StreamHead head{"http://203.0.113.10/f.ts", 200, {{"Content-Encoding", "gzip"}, {"Content-Length", "50"}}};
    // Bytes from 10 onwards were asked, yet the coded 200 passes whole: skip stays 0,
    // Content-Encoding is kept, and Accept-Ranges is none.
    const auto answer = velora::film_answer(head, ByteRange{10, std::nullopt}, velora::FilmVerdict::unknown, "http://x/f.ts");
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.skip, 0U);
    const velora::platform::HeaderList expected = {
        {"Content-Encoding", "gzip"}, {"Accept-Ranges", "none"}, {"Cache-Control", "no-store"}};
    EXPECT_EQ(answer.headers, expected);
}

}  // namespace
