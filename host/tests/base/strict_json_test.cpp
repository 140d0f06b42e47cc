// The strict reader on its own: what it takes, what it refuses and what it
// keeps that a lenient reader loses, independent of the settings files
// built on it.
#include "base/strict_json.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace {

using velora::json::parse_strict;
using velora::json::Value;
using Kind = Value::Kind;

// kind is what parse_strict must report for the whole text; std::nullopt means the text must be
// refused.
struct ReadRow {
    const char* label;
    std::string text;
    std::optional<Kind> kind;  // none: refused
};

// Bytes with embedded zeros or high bytes, written out explicitly.
std::string bytes(std::initializer_list<unsigned char> b) { return {b.begin(), b.end()}; }

// Kind::integer is reserved for a bare integer: a fraction, an exponent or a leading minus on zero
// gives Kind::number even when the value is whole. Only space, tab, CR and LF may surround the
// value. A byte order mark, comments, form feed, vertical tab, any trailing byte including NUL and
// a second value all cause refusal, as does text with no value.
TEST(StrictJson, ReadsOneValueAndRefusesEverythingAroundIt) {
    const ReadRow rows[] = {
        // plain values
        {"null", "null", Kind::null},
        {"true", "true", Kind::boolean},
        {"false", "false", Kind::boolean},
        {"string", R"("text")", Kind::string},
        {"empty array", "[]", Kind::array},
        {"empty object", "{}", Kind::object},
        {"JSON white space around", " \t\r\n{} \t\r\n", Kind::object},
        {"white space inside", "[ 1 , { \"a\" : 2 } ]", Kind::array},
        // numbers: only a bare integer is one
        {"zero", "0", Kind::integer},
        {"negative integer", "-1", Kind::integer},
        {"fraction", "1.5", Kind::number},
        {"integral fraction", "1.0", Kind::number},
        {"exponent", "1e3", Kind::number},
        {"exponent with sign", "1E+3", Kind::number},
        {"negative exponent", "1e-3", Kind::number},
        {"minus zero", "-0", Kind::number},
        {"minus zero fraction", "-0.0", Kind::number},
        {"zero fraction", "0.0", Kind::number},
        // byte order mark and text beside the value
        {"byte order mark", "\xEF\xBB\xBF{}", std::nullopt},
        {"trailing word", "{} x", std::nullopt},
        {"second value", "{}{}", std::nullopt},
        {"two numbers", "1 2", std::nullopt},
        {"trailing zero byte", std::string("{}\0", 3), std::nullopt},
        {"line comment", "// c\n{}", std::nullopt},
        {"trailing comment", "{} // c", std::nullopt},
        {"form feed is no JSON white space", "\f{}", std::nullopt},
        {"vertical tab is no JSON white space", "{}\v", std::nullopt},
        {"empty text", "", std::nullopt},
        {"only white space", "  \n", std::nullopt},
        // numbers JSON does not have
        {"leading zero", "01", std::nullopt},
        {"negative leading zero", "-01", std::nullopt},
        {"lone minus", "-", std::nullopt},
        {"plus sign", "+1", std::nullopt},
        {"point without digits after", "1.", std::nullopt},
        {"point without digits before", ".5", std::nullopt},
        {"exponent without digits", "1e", std::nullopt},
        {"exponent sign without digits", "1e+", std::nullopt},
        {"hexadecimal", "0x10", std::nullopt},
        {"NaN", "NaN", std::nullopt},
        {"Infinity", "Infinity", std::nullopt},
        // literals and structure
        {"cut literal", "tru", std::nullopt},
        {"capital literal", "Null", std::nullopt},
        {"trailing comma in array", "[1,]", std::nullopt},
        {"trailing comma in object", R"({"a":1,})", std::nullopt},
        {"single quotes", "{'a':1}", std::nullopt},
        {"bare key", "{a:1}", std::nullopt},
        {"missing comma", "[1 2]", std::nullopt},
        {"missing colon", R"({"a" 1})", std::nullopt},
        {"unclosed array", "[1", std::nullopt},
        {"unclosed object", R"({"a":1)", std::nullopt},
        // strings
        {"unterminated string", "\"abc", std::nullopt},
        {"raw control byte", "\"a\x01\"", std::nullopt},
        {"raw tab", "\"a\tb\"", std::nullopt},
        {"raw line feed", "\"a\nb\"", std::nullopt},
        {"unknown escape", R"("\x41")", std::nullopt},
        {"short unicode escape", R"("\u12")", std::nullopt},
        {"unicode escape with a non-hex digit", R"("\u12g4")", std::nullopt},
        {"lone high surrogate", R"("\ud800")", std::nullopt},
        {"lone low surrogate", R"("\udc00")", std::nullopt},
        {"high surrogate then a letter escape", R"("\ud800\u0041")", std::nullopt},
        {"high surrogate then text", R"("\ud800x")", std::nullopt},
        {"two high surrogates", R"("\ud800\ud800")", std::nullopt},
        // UTF-8, inside and outside strings
        {"two-byte character", "\"\xC3\xA9\"", Kind::string},
        {"four-byte character", "\"\xF0\x9F\x98\x80\"", Kind::string},
        {"overlong slash", "\"\xC0\xAF\"", std::nullopt},
        {"overlong three-byte", "\"\xE0\x80\xAF\"", std::nullopt},
        {"encoded surrogate", "\"\xED\xA0\x80\"", std::nullopt},
        {"beyond U+10FFFF", "\"\xF4\x90\x80\x80\"", std::nullopt},
        {"lead byte F5", "\"\xF5\x80\x80\x80\"", std::nullopt},
        {"cut sequence", "\"\xC3\"", std::nullopt},
        {"lone continuation byte", "\"\x80\"", std::nullopt},
        {"byte FF", "\"\xFF\"", std::nullopt},
        {"high byte outside a string", "\xC3\xA9", std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto v = parse_strict(r.text);
        // Presence is asserted before the kind, so v is only dereferenced for rows the parser
        // accepted.
        ASSERT_EQ(v.has_value(), r.kind.has_value());
        if (v) {
            EXPECT_EQ(v->kind, *r.kind);
        }
    }
}

TEST(StrictJson, DecodesStringEscapesToUtf8) {
    struct Row {
        const char* label;
        std::string text;
        std::string decoded;
    } rows[] = {
        {"short escapes", R"("\"\\\/\b\f\n\r\t")", "\"\\/\b\f\n\r\t"},
        {"escaped e acute", R"("\u00e9")", "\xC3\xA9"},
        {"upper-case hex", R"("\u00E9")", "\xC3\xA9"},
        {"escaped NUL", R"("a\u0000b")", std::string("a\0b", 3)},
        {"last two-byte", R"("\u07ff")", "\xDF\xBF"},
        {"first three-byte", R"("\u0800")", "\xE0\xA0\x80"},
        {"surrogate pair", R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {"last code point", R"("\udbff\udfff")", "\xF4\x8F\xBF\xBF"},
        {"raw UTF-8 kept", "\"\xC8\x99i\"", "\xC8\x99i"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        const auto v = parse_strict(r.text);
        ASSERT_TRUE(v.has_value());
        ASSERT_EQ(v->kind, Kind::string);
        // Compared as std::string, so an embedded NUL counts toward length and equality.
        EXPECT_EQ(v->text, r.decoded);
    }
}

// An integer keeps its sign apart from a uint64 magnitude, so any value up to 18446744073709551615
// keeps its magnitude with either sign. Only beyond that is overflow set, and the magnitude is
// then left unchecked. -9223372036854775808 has magnitude 2^63, which fits int64 only because it
// is negative.
TEST(StrictJson, IntegersKeepTheirSignMagnitudeAndOverflow) {
    constexpr auto k_min = std::numeric_limits<std::int64_t>::min();
    constexpr auto k_max = std::numeric_limits<std::int64_t>::max();
    struct Row {
        const char* text;
        bool negative;
        bool overflow;
        std::uint64_t magnitude;  // when not overflowed
        std::optional<std::int64_t> as_int64;
    } rows[] = {
        {"0", false, false, 0, 0},
        {"42", false, false, 42, 42},
        {"-42", true, false, 42, -42},
        {"9223372036854775807", false, false, 9223372036854775807ULL, k_max},        // int64 max
        {"9223372036854775808", false, false, 9223372036854775808ULL, std::nullopt},  // one above
        {"-9223372036854775808", true, false, 9223372036854775808ULL, k_min},        // int64 min
        {"-9223372036854775809", true, false, 9223372036854775809ULL, std::nullopt},  // one below
        {"18446744073709551615", false, false, 18446744073709551615ULL, std::nullopt},  // u64 max
        {"18446744073709551616", false, true, 0, std::nullopt},                         // one above
        {"-18446744073709551616", true, true, 0, std::nullopt},
        {"100000000000000000000000", false, true, 0, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.text);
        // Every row is a bare integer, so each must parse and report Kind::integer even when it is
        // out of every range.
        const auto v = parse_strict(r.text);
        ASSERT_TRUE(v.has_value());
        ASSERT_EQ(v->kind, Kind::integer);
        EXPECT_EQ(v->negative, r.negative);
        EXPECT_EQ(v->overflow, r.overflow);
        if (!r.overflow) {
            EXPECT_EQ(v->magnitude, r.magnitude);
        }
        // integer_in with the int64 bounds decides the last column: 9223372036854775808 has a
        // valid magnitude yet exceeds k_max, while -9223372036854775808 lands exactly on k_min. An
        // overflowed value always gives nullopt.
        EXPECT_EQ(v->integer_in(k_min, k_max), r.as_int64);
    }
}

// Both bounds are inclusive: 255 is in [0, 255] and 256 is not, and a one-value range such as [5,
// 5] or [-1, -1] accepts that value. Anything but Kind::integer gives nullopt. -0 is Kind::number,
// so it is refused although 0 lies in [-1, 1]; a string "5" and true are refused as well.
TEST(StrictJson, IntegerInHoldsBothEndsOfItsRange) {
    struct Row {
        const char* text;
        std::int64_t lo;
        std::int64_t hi;
        std::optional<std::int64_t> got;
    } rows[] = {
        {"0", 0, 255, 0},           {"255", 0, 255, 255},       {"256", 0, 255, std::nullopt},
        {"-1", 0, 255, std::nullopt}, {"-1", -1, -1, -1},        {"5", 5, 5, 5},
        {"5.0", 0, 255, std::nullopt},  // a fraction is no integer
        {"5e0", 0, 255, std::nullopt},  // nor is an exponent
        {"-0", -1, 1, std::nullopt},    // nor minus zero
        {"\"5\"", 0, 255, std::nullopt},
        {"true", 0, 255, std::nullopt},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(std::string(r.text) + " in [" + std::to_string(r.lo) + ", " + std::to_string(r.hi) + "]");
        const auto v = parse_strict(r.text);
        ASSERT_TRUE(v.has_value());
        // Each text must still parse, so a nullopt here means integer_in refused it, not the
        // reader.
        EXPECT_EQ(v->integer_in(r.lo, r.hi), r.got);
    }
}

// members keeps every pair as written, repeats and the empty key included. unique_member gives a
// pointer only when exactly one member has the key.
TEST(StrictJson, ObjectsKeepEveryKeyInOrderDuplicatesIncluded) {
    const auto v = parse_strict(R"({"b":1,"a":2,"b":3,"":4})");
    ASSERT_TRUE(v.has_value());
    ASSERT_EQ(v->members.size(), 4U);
    EXPECT_EQ(v->members[0].first, "b");
    EXPECT_EQ(v->members[1].first, "a");
    EXPECT_EQ(v->members[2].first, "b");
    EXPECT_EQ(v->members[3].first, "");
    // The later b, read as integer 3, is stored rather than dropped.
    EXPECT_EQ(v->members[2].second.magnitude, 3U);
    // A key given twice names no value: neither the first nor the last wins.
    EXPECT_EQ(v->unique_member("b"), nullptr);
    ASSERT_NE(v->unique_member("a"), nullptr);
    EXPECT_EQ(v->unique_member("a")->magnitude, 2U);
    ASSERT_NE(v->unique_member(""), nullptr);
    // An absent key and a repeated key both give nullptr, so a caller cannot tell them apart from
    // the result alone.
    EXPECT_EQ(v->unique_member("c"), nullptr);
    EXPECT_EQ(v->unique_member("A"), nullptr) << "keys are compared exactly";
    // Keys equal only after their escapes are read are the same key.
    const auto escaped = parse_strict(R"({"a":1,"\u0061":2})");
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(escaped->unique_member("a"), nullptr);
}

TEST(StrictJson, NestingStopsAt128Containers) {
    // A value may sit inside at most 128 arrays or objects.
    const auto arrays = [](int depth) { return std::string(static_cast<std::size_t>(depth), '[') + "0" + std::string(static_cast<std::size_t>(depth), ']'); };
    // objects(n) nests n objects, each holding its child under key a, and closes them all after
    // the 0.
    const auto objects = [](int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i) s += R"({"a":)";
        return s + "0" + std::string(static_cast<std::size_t>(depth), '}');
    };
    struct Row {
        const char* label;
        std::string text;
        bool read;
    } rows[] = {
        {"127 arrays", arrays(127), true},   {"128 arrays", arrays(128), true},
        {"129 arrays", arrays(129), false},  {"128 objects", objects(128), true},
        {"129 objects", objects(129), false},
        {"100000 arrays", arrays(100'000), false},  // refused without running out of stack
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // The 100000-level row is refused like 129 and must return normally rather than crash the
        // test process.
        EXPECT_EQ(parse_strict(r.text).has_value(), r.read);
    }
}

// Each UTF-8 length is tested at its first and last code point and just past them. Overlong forms,
// the UTF-16 surrogates U+D800 to U+DFFF, code points above U+10FFFF and lead bytes from F8 up
// must be refused. Cut sequences, a missing continuation and a lone continuation byte must be
// refused as well. The empty string and a NUL byte are valid.
TEST(StrictJson, Utf8CheckAtTheEdgesOfEachLength) {
    struct Row {
        const char* label;
        std::string text;
        bool valid;
    } rows[] = {
        {"empty", "", true},
        {"U+007F", bytes({0x7F}), true},
        {"U+0080", bytes({0xC2, 0x80}), true},
        {"overlong U+007F", bytes({0xC1, 0xBF}), false},
        {"U+07FF", bytes({0xDF, 0xBF}), true},
        {"U+0800", bytes({0xE0, 0xA0, 0x80}), true},
        {"overlong U+07FF", bytes({0xE0, 0x9F, 0xBF}), false},
        {"U+D7FF", bytes({0xED, 0x9F, 0xBF}), true},
        {"U+D800", bytes({0xED, 0xA0, 0x80}), false},
        {"U+DFFF", bytes({0xED, 0xBF, 0xBF}), false},
        {"U+E000", bytes({0xEE, 0x80, 0x80}), true},
        {"U+FFFF", bytes({0xEF, 0xBF, 0xBF}), true},
        {"U+10000", bytes({0xF0, 0x90, 0x80, 0x80}), true},
        {"overlong U+FFFF", bytes({0xF0, 0x8F, 0xBF, 0xBF}), false},
        {"U+10FFFF", bytes({0xF4, 0x8F, 0xBF, 0xBF}), true},
        {"U+110000", bytes({0xF4, 0x90, 0x80, 0x80}), false},
        {"lead byte F8", bytes({0xF8, 0x88, 0x80, 0x80, 0x80}), false},
        {"two-byte cut", bytes({0xC3}), false},
        {"three-byte cut", bytes({0xE2, 0x82}), false},
        {"four-byte cut", bytes({0xF0, 0x9F, 0x98}), false},
        {"continuation missing", bytes({0xC3, 0x41}), false},
        {"lone continuation", bytes({0x80}), false},
        {"NUL is valid UTF-8", bytes({0x00}), true},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.label);
        // is_valid_utf8 is called on raw bytes, not on JSON text, so no quotes surround them.
        EXPECT_EQ(velora::json::is_valid_utf8(r.text), r.valid);
    }
}

}  // namespace
