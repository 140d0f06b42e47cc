#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velora::json {

// A parsed JSON value that keeps what lenient readers lose: how a number was
// written (an integer has neither fraction nor exponent, and "-0" is not
// one), and every key of an object in order, duplicates included.
struct Value {
    enum class Kind { null, boolean, integer, number, string, array, object };
    Kind kind = Kind::null;
    bool boolean = false;
    bool negative = false;       // integer: sign
    bool overflow = false;       // integer: magnitude beyond 64 bits
    std::uint64_t magnitude = 0; // integer: absolute value
    std::string text;            // string
    std::vector<Value> items;    // array
    std::vector<std::pair<std::string, Value>> members;  // object

    // The integer when it is one and lies in [lo, hi].
    [[nodiscard]] std::optional<std::int64_t> integer_in(std::int64_t lo, std::int64_t hi) const;
    // The member named `key` when the object holds it exactly once.
    [[nodiscard]] const Value* unique_member(std::string_view key) const;
};

// Parses one JSON value with optional JSON white space around it and nothing
// else: no byte order mark, no trailing text, valid UTF-8 throughout, no
// lone surrogate escapes, nesting at most 128 deep.
std::optional<Value> parse_strict(std::string_view text);

// True when `bytes` is well-formed UTF-8 (no overlong forms, no surrogates).
bool is_valid_utf8(std::string_view bytes);

}  // namespace velora::json
