/*
 * Checks that lossy_utf8 leaves valid UTF-8 unchanged and puts a single U+FFFD in place of each
 * maximal invalid sequence.
 */
#include "base/utf8.hpp"

#include <gtest/gtest.h>

namespace {

// The three-byte UTF-8 encoding of U+FFFD, so expected outputs are built by concatenation.
const std::string R = "\xEF\xBF\xBD";  // U+FFFD

TEST(LossyUtf8, ReplacesEachMaximalInvalidSequenceOnce) {
    struct Row {
        const char* label;
        std::string in;
        std::string out;
    } rows[] = {
        {"ascii", "abc", "abc"},
        {"two-byte", "\xC4\x83", "\xC4\x83"},
        {"four-byte", "\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
        {"lone continuation", "a\x80" "b", "a" + R + "b"},
        {"truncated three-byte at end", "a\xE2\x82", "a" + R},
        {"truncated three-byte then ascii", "\xE2\x82" "a", R + "a"},
        {"overlong two-byte", "\xC0\xAF", R + R},
        {"overlong three-byte", "\xE0\x80\xAF", R + R + R},
        {"surrogate", "\xED\xA0\x80", R + R + R},
        {"above U+10FFFF", "\xF4\x90\x80\x80", R + R + R + R},
        {"F5 lead", "\xF5", R},
        {"FF", "\xFF\xFE", R + R},
        {"valid after invalid lead", "\xE2\x28\xA1", R + "(" + R},
        {"empty", "", ""},
    };
    // A lead byte that no valid sequence can follow from here, as in overlong forms, surrogates
    // and F4 90, gives one replacement per byte. A valid but cut prefix such as E2 82 gives only
    // one.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        EXPECT_EQ(velora::lossy_utf8(r.in), r.out);
    }
}

}  // namespace
