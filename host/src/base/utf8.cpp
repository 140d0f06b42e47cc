#include "base/utf8.hpp"

namespace velora {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t start = 0;  // first byte of the sequence being read
    int needed = 0;
    int seen = 0;
    unsigned char lower = 0x80;
    unsigned char upper = 0xBF;
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (needed == 0) {
            start = i;
            ++i;
            if (b <= 0x7F) {
                out.push_back(static_cast<char>(b));
            } else if (b >= 0xC2 && b <= 0xDF) {
                needed = 1;
            } else if (b >= 0xE0 && b <= 0xEF) {
                if (b == 0xE0) lower = 0xA0;  // no overlong forms
                if (b == 0xED) upper = 0x9F;  // no surrogates
                needed = 2;
            } else if (b >= 0xF0 && b <= 0xF4) {
                if (b == 0xF0) lower = 0x90;
                if (b == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
                needed = 3;
            } else {
                out += k_replacement;
            }
            continue;
        }
        if (b < lower || b > upper) {
            // The sequence so far is one error; this byte starts afresh.
            needed = seen = 0;
            lower = 0x80;
            upper = 0xBF;
            out += k_replacement;
            continue;
        }
        lower = 0x80;
        upper = 0xBF;
        ++i;
        if (++seen == needed) {
            out.append(bytes.substr(start, i - start));
            needed = seen = 0;
        }
    }
    if (needed != 0) out += k_replacement;
    return out;
}

}  // namespace velora
