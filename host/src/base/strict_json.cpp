/*
 * A recursive-descent JSON reader with one cursor, m_pos: document() reads one value between white
 * space and demands the end, value() dispatches on the first byte to literals, string(), array(),
 * object() or number(), and the containers call value() again one level deeper. parse_strict
 * checks the whole text as UTF-8 first, which lets string() copy raw bytes undecoded. Every
 * failure returns none up the stack, so no partial value escapes. integer_in and unique_member
 * then let a settings reader accept only exact, unambiguous data.
 */
#include "base/strict_json.hpp"

#include "base/utf8.hpp"

#include <limits>

namespace velora::json {
namespace {

// Deep enough for any settings file, shallow enough that a hostile file
// cannot exhaust the stack.
constexpr int k_max_depth = 128;

class Parser {
public:
    explicit Parser(std::string_view s) : m_s(s) {}

    std::optional<Value> document() {
        skip_ws();
        auto v = value(0);
        if (!v) return std::nullopt;
        skip_ws();
        // Trailing text after the value, such as a second value, fails the whole document.
        if (m_pos != m_s.size()) return std::nullopt;
        return v;
    }

private:
    std::string_view m_s;
    std::size_t m_pos = 0;

    bool at_end() const { return m_pos >= m_s.size(); }
    // At the end peek() gives '\0', which matches no case below, so a truncated text fails where
    // it stops instead of reading past the view.
    char peek() const { return at_end() ? '\0' : m_s[m_pos]; }

    void skip_ws() {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r')) ++m_pos;
    }

    bool literal(std::string_view word) {
        if (m_s.substr(m_pos, word.size()) != word) return false;
        m_pos += word.size();
        return true;
    }

    std::optional<Value> value(int depth) {
        // The root is depth 0 and each array item or object member one deeper; a value past depth
        // 128 fails before recursing further, which bounds the stack.
        if (depth > k_max_depth) return std::nullopt;
        Value v;
        switch (peek()) {
        case 'n':
            if (!literal("null")) return std::nullopt;
            return v;
        case 't':
            if (!literal("true")) return std::nullopt;
            v.kind = Value::Kind::boolean;
            v.boolean = true;
            return v;
        case 'f':
            if (!literal("false")) return std::nullopt;
            v.kind = Value::Kind::boolean;
            return v;
        case '"': {
            auto s = string();
            if (!s) return std::nullopt;
            v.kind = Value::Kind::string;
            v.text = std::move(*s);
            return v;
        }
        case '[':
            return array(depth);
        case '{':
            return object(depth);
        // Anything else, including '\0' at the end, a '+' or a stray ']', goes to number(), which
        // fails unless it sees '-' or a digit.
        default:
            return number();
        }
    }

    std::optional<Value> array(int depth) {
        Value v;
        v.kind = Value::Kind::array;
        ++m_pos;
        skip_ws();
        // An empty array is accepted only here: after a comma a value must follow, so "[1,]"
        // fails.
        if (peek() == ']') {
            ++m_pos;
            return v;
        }
        while (true) {
            skip_ws();
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            v.items.push_back(std::move(*item));
            skip_ws();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == ']') {
                ++m_pos;
                return v;
            }
            return std::nullopt;
        }
    }

    std::optional<Value> object(int depth) {
        Value v;
        v.kind = Value::Kind::object;
        ++m_pos;
        skip_ws();
        if (peek() == '}') {
            ++m_pos;
            return v;
        }
        while (true) {
            skip_ws();
            if (peek() != '"') return std::nullopt;
            auto key = string();
            if (!key) return std::nullopt;
            skip_ws();
            if (peek() != ':') return std::nullopt;
            ++m_pos;
            skip_ws();
            auto item = value(depth + 1);
            if (!item) return std::nullopt;
            // Members are appended in order with no duplicate check, so {"a":1,"a":2} keeps both;
            // unique_member later refuses such a key.
            v.members.emplace_back(std::move(*key), std::move(*item));
            skip_ws();
            if (peek() == ',') {
                ++m_pos;
                continue;
            }
            if (peek() == '}') {
                ++m_pos;
                return v;
            }
            return std::nullopt;
        }
    }

    static int hex_digit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    }

    std::optional<unsigned> hex4() {
        // m_pos never exceeds the size, so this subtraction cannot wrap; fewer than four
        // characters left means the escape is cut off.
        if (m_s.size() - m_pos < 4) return std::nullopt;
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const int d = hex_digit(m_s[m_pos++]);
            if (d < 0) return std::nullopt;
            v = v * 16U + static_cast<unsigned>(d);
        }
        return v;
    }

    static void append_utf8(std::string& out, unsigned cp) {
        auto byte = [&out](unsigned b) { out.push_back(static_cast<char>(b)); };
        if (cp < 0x80) {
            byte(cp);
        } else if (cp < 0x800) {
            byte(0xC0U | (cp >> 6));
            byte(0x80U | (cp & 0x3FU));
        } else if (cp < 0x10000) {
            byte(0xE0U | (cp >> 12));
            byte(0x80U | ((cp >> 6) & 0x3FU));
            byte(0x80U | (cp & 0x3FU));
        } else {
            byte(0xF0U | (cp >> 18));
            byte(0x80U | ((cp >> 12) & 0x3FU));
            byte(0x80U | ((cp >> 6) & 0x3FU));
            byte(0x80U | (cp & 0x3FU));
        }
    }

    std::optional<std::string> string() {
        ++m_pos;  // opening quote
        std::string out;
        while (true) {
            if (at_end()) return std::nullopt;
            const char c = m_s[m_pos++];
            if (c == '"') return out;
            // Raw bytes below 0x20 are refused; bytes from 0x80 up are copied as they are, since
            // parse_strict has already checked them as UTF-8.
            if (static_cast<unsigned char>(c) < 0x20) return std::nullopt;
            if (c != '\\') {
                out.push_back(c);
                continue;
            }
            if (at_end()) return std::nullopt;
            switch (m_s[m_pos++]) {
            case '"': out.push_back('"'); break;
            case '\\': out.push_back('\\'); break;
            case '/': out.push_back('/'); break;
            case 'b': out.push_back('\b'); break;
            case 'f': out.push_back('\f'); break;
            case 'n': out.push_back('\n'); break;
            case 'r': out.push_back('\r'); break;
            case 't': out.push_back('\t'); break;
            case 'u': {
                auto hi = hex4();
                if (!hi) return std::nullopt;
                unsigned cp = *hi;
                if (cp >= 0xDC00 && cp <= 0xDFFF) return std::nullopt;
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    if (!literal("\\u")) return std::nullopt;
                    auto lo = hex4();
                    if (!lo || *lo < 0xDC00 || *lo > 0xDFFF) return std::nullopt;
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (*lo - 0xDC00);
                }
                append_utf8(out, cp);
                break;
            }
            default:
                return std::nullopt;
            }
        }
    }

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }

    std::optional<Value> number() {
        Value v;
        v.kind = Value::Kind::integer;
        if (peek() == '-') {
            v.negative = true;
            ++m_pos;
        }
        if (!is_digit(peek())) return std::nullopt;
        if (peek() == '0') {
            ++m_pos;
            if (is_digit(peek())) return std::nullopt;  // no leading zeros
        } else {
            while (is_digit(peek())) {
                const auto d = static_cast<std::uint64_t>(m_s[m_pos++] - '0');
                // The test runs before the multiply: once magnitude * 10 + d would pass 2^64 - 1,
                // overflow is set and stays set while the value wraps, so 18446744073709551616 is
                // marked overflowed.
                if (v.magnitude > (std::numeric_limits<std::uint64_t>::max() - d) / 10) v.overflow = true;
                v.magnitude = v.magnitude * 10 + d;
            }
        }
        bool integral = true;
        if (peek() == '.') {
            integral = false;
            ++m_pos;
            if (!is_digit(peek())) return std::nullopt;
            while (is_digit(peek())) ++m_pos;
        }
        if (peek() == 'e' || peek() == 'E') {
            integral = false;
            ++m_pos;
            if (peek() == '+' || peek() == '-') ++m_pos;
            if (!is_digit(peek())) return std::nullopt;
            while (is_digit(peek())) ++m_pos;
        }
        // "-0" is the float minus zero to JSON readers that keep the sign; it
        // is no integer of any settings field.
        // An overflowed magnitude may have wrapped to 0: that is no minus zero.
        if (!integral || (v.negative && v.magnitude == 0 && !v.overflow)) {
            // A fraction, an exponent or minus zero makes a plain number with no magnitude kept,
            // so 1.0, 1e2 and -0 all answer none to integer_in.
            v = Value{};
            v.kind = Value::Kind::number;
        }
        return v;
    }
};

}  // namespace

std::optional<std::int64_t> Value::integer_in(std::int64_t lo, std::int64_t hi) const {
    // Only an integer that fit in 64 bits goes on; sign and magnitude are then turned into int64
    // with the one asymmetric case handled.
    if (kind != Kind::integer || overflow) return std::nullopt;
    constexpr auto k_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    std::int64_t v = 0;
    if (negative) {
        if (magnitude > k_max + 1) return std::nullopt;
        // -9223372036854775808 has magnitude 2^63, which no positive int64 holds, so it maps
        // straight to the minimum instead of being negated.
        v = magnitude == k_max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
    } else {
        if (magnitude > k_max) return std::nullopt;
        v = static_cast<std::int64_t>(magnitude);
    }
    if (v < lo || v > hi) return std::nullopt;
    return v;
}

const Value* Value::unique_member(std::string_view key) const {
    const Value* found = nullptr;
    // The scan goes on after the first match, so a missing key and a repeated key both give null;
    // on a non-object, members is empty and the answer is null.
    for (const auto& [k, v] : members) {
        if (k != key) continue;
        if (found != nullptr) return nullptr;
        found = &v;
    }
    return found;
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = read_utf8(bytes, at);
        if (!step.valid) return false;
        at += step.length;
    }
    return true;
}

std::optional<Value> parse_strict(std::string_view text) {
    // Checking UTF-8 over the whole text first lets string() copy bytes unchecked; a byte order
    // mark, though valid UTF-8, then fails as no value start.
    if (!is_valid_utf8(text)) return std::nullopt;
    return Parser(text).document();
}

}  // namespace velora::json
