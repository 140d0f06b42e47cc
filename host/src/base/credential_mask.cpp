/*
 * Masks credentials in log text by working on a copy in two passes: first the two path segments
 * after each media marker, then the values of the credential query keys. cut_utf8 shortens UTF-8
 * text to a byte limit without splitting a character.
 */
#include "base/credential_mask.hpp"

#include <algorithm>
#include <array>

namespace velora {
namespace {

constexpr std::string_view k_segment_mask = "***/***";
constexpr std::string_view k_value_mask = "***";

void mask_path_segments(std::string& s, std::string_view marker) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = s.find(marker, from);
        if (at == std::string::npos) return;
        const std::size_t seg = at + marker.size();
        const std::size_t first = s.find('/', seg);
        const std::size_t second = first == std::string::npos ? std::string::npos : s.find('/', first + 1);
        // With fewer than two further slashes, as in a trailing "/live/abc", nothing is masked and
        // the search resumes just after the marker.
        if (second == std::string::npos) {
            from = seg;
            continue;
        }
        s.replace(seg, second - seg, k_segment_mask);
        // Resume at the kept second '/', so "/live/a/b/live/c/d/" masks both.
        from = seg + k_segment_mask.size();
    }
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::size_t find_ci(const std::string& s, std::string_view key, std::size_t from) {
    const auto it = std::search(s.begin() + static_cast<std::ptrdiff_t>(from), s.end(), key.begin(), key.end(),
                                [](char a, char b) { return ascii_lower(a) == b; });
    return it == s.end() ? std::string::npos : static_cast<std::size_t>(it - s.begin());
}

void mask_query_values(std::string& s, std::string_view key) {
    std::size_t from = 0;
    while (true) {
        const std::size_t at = find_ci(s, key, from);
        if (at == std::string::npos) return;
        const std::size_t value = at + key.size();
        std::size_t end = s.find_first_of("& \"", value);
        // A value that runs to the end of the text is masked to the end.
        if (end == std::string::npos) end = s.size();
        s.replace(value, end - value, k_value_mask);
        from = value + k_value_mask.size();
    }
}

}  // namespace

std::string mask_credentials(std::string_view text) {
    std::string s(text);
    for (std::string_view marker : {"/live/", "/movie/", "/series/"}) mask_path_segments(s, marker);
    for (std::string_view key : {"username=", "password=", "token=", "pass="}) mask_query_values(s, key);
    return s;
}

std::string_view cut_utf8(std::string_view text, std::size_t max_bytes) {
    if (text.size() <= max_bytes) return text;
    std::size_t end = max_bytes;
    // Step back over continuation bytes (10xxxxxx) to the start of the cut character.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0U) == 0x80U) --end;
    return text.substr(0, end);
}

}  // namespace velora
