#include "base/log_escape.hpp"

#include <gtest/gtest.h>

#include <string>

using namespace std::string_literals;
using velora::escape_log_text;

namespace {

// Everything `cat` or `less` of the log could take for a line break or a
// terminal command is written as an escape; the rest of the text, tab and
// valid UTF-8 included, stays as it was.
TEST(EscapeLogText, WritesEveryControlCharacterButTabAsAnEscape) {
    struct Row {
        const char* label;
        std::string in;
        std::string out;
    } rows[] = {
        // line breaks, as the log has always written them
        {"LF and CRLF", "a\nb\r\nc", "a\\nb\\r\\nc"},
        {"plain", "plain", "plain"},
        {"empty", "", ""},
        // the other C0 controls and DEL, by their byte
        {"vertical tab and form feed", "a\vb\fc", "a\\x0bb\\x0cc"},
        {"NUL", "a\0b"s, "a\\x00b"},
        {"a terminal escape sequence", "\x1b[2J\x1b]0;titlu\x07", "\\x1b[2J\\x1b]0;titlu\\x07"},
        {"backspace over text", "pass\b\b\b\bxxxx", "pass\\x08\\x08\\x08\\x08xxxx"},
        {"unit separator, the last C0", "\x1f", "\\x1f"},
        {"DEL", "a\x7f", "a\\x7f"},
        {"tab stays", "a\tb", "a\tb"},
        {"space and tilde, just outside", " ~", " ~"},
        // C1 controls and the Unicode line and paragraph separators, by code point
        {"next line U+0085", "a\xC2\x85[t=       0] forged", "a\\u0085[t=       0] forged"},
        {"C1 CSI U+009B", "\xC2\x9B" "2J", "\\u009b2J"},
        {"first and last C1", "\xC2\x80\xC2\x9F", "\\u0080\\u009f"},
        {"no-break space U+00A0, just after", "a\xC2\xA0" "b", "a\xC2\xA0" "b"},
        {"line separator U+2028", "a\xE2\x80\xA8" "b", "a\\u2028b"},
        {"paragraph separator U+2029", "a\xE2\x80\xA9" "b", "a\\u2029b"},
        {"U+2027 and U+202A, beside them", "\xE2\x80\xA7\xE2\x80\xAA", "\xE2\x80\xA7\xE2\x80\xAA"},
        // valid UTF-8 passes unchanged
        {"Romanian", "Știri în direct: ăâîșț", "Știri în direct: ăâîșț"},
        {"four-byte emoji", "canal \xF0\x9F\x93\xBA", "canal \xF0\x9F\x93\xBA"},
        // bytes that are not UTF-8, by their byte: no terminal may read them
        // as C1 controls
        {"lone C1 byte", "a\x9b" "2J", "a\\x9b2J"},
        {"lone continuation and FF", "\x80\xff", "\\x80\\xff"},
        {"truncated at the end", "a\xE2\x80", "a\\xe2\\x80"},
        {"overlong form of LF", "\xC0\x8A", "\\xc0\\x8a"},
        {"surrogate", "\xED\xA0\x80", "\\xed\\xa0\\x80"},
        {"valid after an invalid lead", "\xE2\x28\xA1", "\\xe2(\\xa1"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(escape_log_text(r.in), r.out);
    }
}

}  // namespace
