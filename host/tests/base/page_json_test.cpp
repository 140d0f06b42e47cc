// The page's JSON as the host reads it: exactly the value nlohmann's own
// reader gives, members in the order written, whatever the text holds.
#include "base/page_json.hpp"

#include <gtest/gtest.h>

#include <iterator>
#include <string>

namespace {

using json = nlohmann::ordered_json;

// The rows include a repeated key at the top level, inside nested objects, changing kind, and
// beside an empty key. Any divergence from the reference reader, in refusal, in value or in which
// position a repeated key keeps, fails the row.
TEST(PageJson, ReadsEveryTextAsNlohmannsOwnReaderDoes) {
    const struct {
        const char* label;
        std::string text;
    } rows[] = {
        {"null", "null"},
        {"scalars in a list", R"([true, false, 0, -0, 7, -7, 18446744073709551615, 1.5, -2e-3, 1E400, "t"])"},
        {"number past 64 bits", "[18446744073709551616, -9223372036854775809]"},
        {"members in the order written", R"({"z": 1, "a": 2, "m": {"y": [], "b": {}}})"},
        {"a repeated key keeps its place and its last value", R"({"a": 1, "b": 2, "a": 3})"},
        {"repeated from an object to a scalar", R"({"a": {"x": [1, {"y": 2}]}, "b": 0, "a": "now"})"},
        {"repeated keys inside nested objects", R"({"o": {"k": 1, "k": 2}, "l": [{"k": 1, "k": 2}, {"k": 3}]})"},
        {"the same keys in sibling objects", R"([{"a": 1, "b": 2}, {"b": 3, "a": 4}, {"a": 5, "a": 6}])"},
        {"empty key and escapes", R"({"": 1, "\u00e9\ud83d\ude00": "\t\n\"\\/", "": 2})"},
        {"page message", R"({"key": "k", "cmd": "net_fetch", "args": {"url": "http://a/", "options": {"headers": {"A": "1", "B": "2", "A": "3"}}}})"},
        {"white space around", " \t\r\n{} \r\n"},
        // what the reader refuses
        {"empty", ""},
        {"trailing text", "{} x"},
        {"two values", "1 2"},
        {"cut short", R"({"a": [1, 2)"},
        {"missing value", R"({"a": })"},
        {"trailing comma", "[1, ]"},
        {"lone surrogate escape", R"(["\ud800"])"},
        {"raw control byte in a string", "[\"a\x01\"]"},
        {"invalid UTF-8", "[\"\xC3\"]"},
        {"comment", "[1 /* no */]"},
        {"single quotes", "['a']"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.label);
        // With a null callback and allow_exceptions false, nlohmann's parse returns a discarded
        // value for bad text instead of throwing, so refusals can be compared without try blocks.
        const json expected = json::parse(row.text, nullptr, false);
        const auto got = velora::parse_page_json(row.text);
        // When the reference refuses, only the refusal is checked; a discarded value holds nothing
        // else to compare.
        if (expected.is_discarded()) {
            EXPECT_TRUE(got.is_discarded());
            continue;
        }
        ASSERT_FALSE(got.is_discarded());
        EXPECT_EQ(got, expected);
        // dump writes members in their stored order, so equal dumps also mean the same order and
        // the same surviving value for each repeated key.
        EXPECT_EQ(got.dump(), expected.dump());  // the order of members too
    }
}

TEST(PageJson, AnObjectOfTwoHundredThousandMembersKeepsItsOrderAndItsRepeatedKey) {
    std::string text = R"({"headers": {)";
    // Each pair ends in a comma, so the final h0 pair closes the object without a trailing comma.
    for (int i = 0; i < 200'000; ++i) text += "\"h" + std::to_string(i) + "\": \"v" + std::to_string(i) + "\", ";
    text += R"("h0": "last"}})";
    const auto got = velora::parse_page_json(text);
    ASSERT_TRUE(got.is_object());
    // get_ref gives the ordered member storage itself, so front, back and the second entry are
    // checked by position: h0 stays first with the value "last", and the size stays 200000.
    const auto& headers = got.at("headers").get_ref<const json::object_t&>();
    ASSERT_EQ(headers.size(), 200'000U);
    EXPECT_EQ(headers.front().first, "h0");
    EXPECT_EQ(headers.front().second, "last");
    EXPECT_EQ(std::next(headers.begin())->first, "h1");
    EXPECT_EQ(headers.back().first, "h199999");
    EXPECT_EQ(headers.back().second, "v199999");
}

}  // namespace
