#include "base/utf8.hpp"

namespace velora {
namespace {

constexpr std::string_view k_replacement = "\xEF\xBF\xBD";

}  // namespace

Utf8Step read_utf8(std::string_view bytes, std::size_t at) {
    const auto lead = static_cast<unsigned char>(bytes[at]);
    std::size_t needed = 0;
    unsigned char lower = 0x80;  // bounds of the next continuation byte
    unsigned char upper = 0xBF;
    if (lead <= 0x7F) {
        return {1, true};
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        needed = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        if (lead == 0xE0) lower = 0xA0;  // no overlong forms
        if (lead == 0xED) upper = 0x9F;  // no surrogates
        needed = 2;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        if (lead == 0xF0) lower = 0x90;
        if (lead == 0xF4) upper = 0x8F;  // nothing above U+10FFFF
        needed = 3;
    } else {
        return {1, false};
    }
    std::size_t end = at + 1;
    for (std::size_t seen = 0; seen < needed; ++seen, ++end) {
        // The sequence so far is one error; the byte that broke it starts afresh.
        if (end >= bytes.size()) return {end - at, false};
        const auto b = static_cast<unsigned char>(bytes[end]);
        if (b < lower || b > upper) return {end - at, false};
        lower = 0x80;
        upper = 0xBF;
    }
    return {end - at, true};
}

std::string lossy_utf8(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t at = 0; at < bytes.size();) {
        const Utf8Step step = read_utf8(bytes, at);
        if (step.valid) out.append(bytes.substr(at, step.length));
        else out += k_replacement;
        at += step.length;
    }
    return out;
}

}  // namespace velora
