// Request heads as the loopback server reads them and answer heads as it
// writes them: whatever reaches the socket, one request is read as one
// request, and an answer carries only the headers its handler wrote.
#include "platform/http_head.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using velora::platform::HeaderList;
using velora::platform::parse_request_head;
using velora::platform::response_head;
using namespace std::string_literals;

namespace {

// One case for parse_request_head: the raw head and, for a valid one, the method, target and
// headers it must yield. Refused rows leave the defaults, which are never compared.
struct ReadRow {
    const char* label;
    // The head is given without its closing empty line, so the bare request line "GET /
    // HTTP/1.1\r\n" is a whole head on its own.
    std::string head;  // lines with their CRLF, without the empty line
    bool valid;
    const char* method = "";
    const char* target = "";
    // Compared as a list, so order and repeats count: two "A" lines must come back as
    // {"A","1"},{"A","2"}, not merged.
    HeaderList headers = {};
};

TEST(HttpHead, ReadsWellFormedHeadsAndRefusesTheRest) {
    // The well-formed rows come first, then the refused ones grouped by where the fault is. The
    // NUL row is built with the s suffix so the string keeps its NUL; as a plain const char* it
    // would end at "A: 1" and read as valid.
    const ReadRow rows[] = {
        // well formed
        {"a bare request line", "GET / HTTP/1.1\r\n", true, "GET", "/"},
        {"HTTP/1.0", "HEAD /a?b=c HTTP/1.0\r\n", true, "HEAD", "/a?b=c"},
        {"any token method", "BREW /pot HTTP/1.1\r\n", true, "BREW", "/pot"},
        {"names kept as sent, values trimmed",
         "GET /x HTTP/1.1\r\nHost: 127.0.0.1:8\r\nuser-AGENT: \t WebKit 2.50 \t\r\nX-Empty:\r\nX-Colon: a:b\r\n", true, "GET",
         "/x", {{"Host", "127.0.0.1:8"}, {"user-AGENT", "WebKit 2.50"}, {"X-Empty", ""}, {"X-Colon", "a:b"}}},
        {"repeated headers all kept", "GET /x HTTP/1.1\r\nA: 1\r\nA: 2\r\n", true, "GET", "/x", {{"A", "1"}, {"A", "2"}}},
        {"a value with bytes above ASCII", "GET /x HTTP/1.1\r\nX-Name: caf\xc3\xa9\r\n", true, "GET", "/x",
         {{"X-Name", "caf\xc3\xa9"}}},
        {"an encoded query", "GET /s/f/?u=http%3A%2F%2Fu%3Ap%40h%2F1.mkv HTTP/1.1\r\n", true, "GET",
         "/s/f/?u=http%3A%2F%2Fu%3Ap%40h%2F1.mkv"},
        // the request line
        {"nothing", "", false},
        {"no line end", "GET / HTTP/1.1", false},
        {"no version", "GET /\r\n", false},
        {"a version of another protocol", "GET / HTTP/2.0\r\n", false},
        {"a lower-case version", "GET / http/1.1\r\n", false},
        {"two blanks between method and target", "GET  / HTTP/1.1\r\n", false},
        {"a blank inside the target", "GET /a b HTTP/1.1\r\n", false},
        {"an empty method", " / HTTP/1.1\r\n", false},
        {"a method that is not a token", "G(T / HTTP/1.1\r\n", false},
        {"an absolute target", "GET http://127.0.0.1/ HTTP/1.1\r\n", false},
        {"an asterisk target", "OPTIONS * HTTP/1.1\r\n", false},
        {"a control character in the target", "GET /a\x01 HTTP/1.1\r\n", false},
        {"a raw byte above ASCII in the target", "GET /caf\xc3\xa9 HTTP/1.1\r\n", false},
        // line ends: a bare CR or LF could make one request read as two
        {"a bare LF ending the request line", "GET / HTTP/1.1\nHost: h\r\n", false},
        {"a bare LF inside a header", "GET / HTTP/1.1\r\nA: 1\nB: 2\r\n", false},
        {"a bare CR inside a header", "GET / HTTP/1.1\r\nA: 1\rB: 2\r\n", false},
        {"a CR at the very end", "GET / HTTP/1.1\r", false},
        // header lines
        {"a header without a colon", "GET / HTTP/1.1\r\nHost\r\n", false},
        {"a blank before the colon", "GET / HTTP/1.1\r\nHost : h\r\n", false},
        {"an empty name", "GET / HTTP/1.1\r\n: h\r\n", false},
        {"a folded line", "GET / HTTP/1.1\r\nA: 1\r\n 2\r\n", false},
        {"an empty line inside", "GET / HTTP/1.1\r\n\r\nA: 1\r\n", false},
        {"a NUL in a value", "GET / HTTP/1.1\r\nA: 1\0 2\r\n"s, false},
        {"a DEL in a value", "GET / HTTP/1.1\r\nA: 1\x7f\r\n", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        const auto head = parse_request_head(row.head);
        // ASSERT leaves the whole test at the first wrong verdict, so later rows go unchecked
        // until it passes. SCOPED_TRACE names the row that failed.
        ASSERT_EQ(head.has_value(), row.valid);
        // A refused head has no fields to check.
        if (!head) continue;
        EXPECT_EQ(head->method, row.method);
        EXPECT_EQ(head->target, row.target);
        EXPECT_EQ(head->headers, row.headers);
    }
}

// One case for response_head: a status and the handler's headers, and the exact head expected up
// to and including the blank line. The status is a uint16 so that out-of-range codes such as 0 and
// 600 can be passed.
struct WriteRow {
    const char* label;
    std::uint16_t status;
    HeaderList headers;
    const char* expected;
};

// The whole head is compared as one string. The status line comes first, then the kept headers in
// the handler's order, then "Connection: close" appended last. Codes outside 200..599 become 500,
// while an in-range code with no known phrase keeps an empty phrase, as in "299 ". A header is
// dropped alone, leaving its neighbours such as X-A, when its name is a connection header in any
// case, is empty or holds a colon, or when its value holds CR, LF or NUL.
TEST(HttpHead, WritesTheStatusLineTheHandlersHeadersAndConnectionClose) {
    // The NUL-valued row uses the s suffix for the same reason as in the reading test: the value
    // must reach response_head with its NUL.
    const WriteRow rows[] = {
        // status lines
        {"200 and no header", 200, {}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"206 with its headers in order", 206, {{"Content-Range", "bytes 0-9/100"}, {"Content-Length", "10"}},
         "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes 0-9/100\r\nContent-Length: 10\r\nConnection: close\r\n\r\n"},
        {"a code without a phrase", 299, {}, "HTTP/1.1 299 \r\nConnection: close\r\n\r\n"},
        {"the highest code", 599, {}, "HTTP/1.1 599 \r\nConnection: close\r\n\r\n"},
        {"an informational code becomes 500", 199, {}, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n"},
        {"a code past 599 becomes 500", 600, {}, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n"},
        {"no code becomes 500", 0, {}, "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n"},
        // headers left out
        {"the handler's own connection headers", 200,
         {{"connection", "keep-alive"}, {"Keep-Alive", "timeout=5"}, {"Proxy-Connection", "x"}, {"X-A", "1"}},
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nConnection: close\r\n\r\n"},
        {"a value that would start a second header", 200, {{"X-Evil", "a\r\nSet-Cookie: b"}, {"X-A", "1"}},
         "HTTP/1.1 200 OK\r\nX-A: 1\r\nConnection: close\r\n\r\n"},
        {"a value with a bare LF", 200, {{"X-Evil", "a\nb"}}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"a value with a NUL", 200, {{"X-Evil", "a\0b"s}}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"a name with a colon", 200, {{"X-A: 1\r\nX-B", "2"}}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        {"an empty name", 200, {{"", "2"}}, "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n"},
        // kept
        {"an empty value", 200, {{"X-Empty", ""}}, "HTTP/1.1 200 OK\r\nX-Empty: \r\nConnection: close\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // The head is a string compared with the row's C string, so any extra or missing byte, a
        // trailing blank included, fails the row.
        EXPECT_EQ(response_head(row.status, row.headers), row.expected);
    }
}

}  // namespace
