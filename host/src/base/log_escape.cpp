/*
 * Escapes text for a log line by walking it one read_utf8 step at a time: invalid runs are escaped
 * byte by byte, single bytes are checked against the control set, and two- or three-byte
 * characters are decoded only to test for the C1 range and the two separators.
 */
#include "base/log_escape.hpp"

#include "base/utf8.hpp"

#include <cstdint>
#include <initializer_list>

namespace velora {
namespace {

constexpr std::string_view k_hex = "0123456789abcdef";

// Lowercase hex, high nibble first: byte 0x1B becomes \x1b.
void append_byte_escape(std::string& out, unsigned char b) {
    out += "\\x";
    out.push_back(k_hex[b >> 4U]);
    out.push_back(k_hex[b & 0xFU]);
}

// Only code points below U+10000 are ever escaped: four digits hold them.
void append_code_point_escape(std::string& out, std::uint32_t cp) {
    out += "\\u";
    for (const unsigned shift : {12U, 8U, 4U, 0U}) out.push_back(k_hex[(cp >> shift) & 0xFU]);
}

// The code point of a valid UTF-8 sequence of at most three bytes.
std::uint32_t code_point(std::string_view c) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(c[i])); };
    // Worked example: C2 85 gives ((0xC2 & 0x1F) << 6) | (0x85 & 0x3F) = 0x85, and E2 80 A8 gives
    // 0x2028.
    if (c.size() == 2) return ((b(0) & 0x1FU) << 6U) | (b(1) & 0x3FU);
    return ((b(0) & 0x0FU) << 12U) | ((b(1) & 0x3FU) << 6U) | (b(2) & 0x3FU);
}

}  // namespace

std::string escape_log_text(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Step step = read_utf8(text, at);
        const std::string_view c = text.substr(at, step.length);
        at += step.length;
        if (!step.valid) {
            // Each byte of the invalid run gets its own \xHH, so no byte is dropped or merged.
            for (char b : c) append_byte_escape(out, static_cast<unsigned char>(b));
            continue;
        }
        if (c.size() == 1) {
            const auto b = static_cast<unsigned char>(c[0]);
            if (b == '\n') out += "\\n";
            else if (b == '\r') out += "\\r";
            else if ((b < 0x20 && b != '\t') || b == 0x7F) append_byte_escape(out, b);
            else out.push_back(c[0]);
            continue;
        }
        // Four-byte characters are U+10000 or above, outside every escaped range, so only shorter
        // ones are decoded.
        if (c.size() <= 3) {
            const std::uint32_t cp = code_point(c);
            if ((cp >= 0x80 && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029) {
                append_code_point_escape(out, cp);
                continue;
            }
        }
        out.append(c);
    }
    return out;
}

}  // namespace velora
