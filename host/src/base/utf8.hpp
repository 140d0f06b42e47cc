#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

// One step of reading UTF-8 at a byte offset inside `bytes`: the bytes of
// the character that starts there, or, when none validly does, of the
// maximal invalid subsequence there (at least one byte), the unit browsers
// replace by one U+FFFD. Overlong forms, surrogates and code points above
// U+10FFFF are invalid.
struct Utf8Step {
    std::size_t length;
    bool valid;
};
Utf8Step read_utf8(std::string_view bytes, std::size_t at);

// Decodes bytes as UTF-8 the way browsers do: each maximal invalid
// subsequence becomes one U+FFFD, everything valid passes unchanged.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velora
