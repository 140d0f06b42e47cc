#pragma once
#include <string>
#include <string_view>

namespace velora {

// Decodes bytes as UTF-8 the way browsers do: each maximal invalid
// subsequence becomes one U+FFFD, everything valid passes unchanged.
std::string lossy_utf8(std::string_view bytes);

}  // namespace velora
