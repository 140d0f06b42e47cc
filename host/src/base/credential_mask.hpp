#pragma once
#include <cstddef>
#include <string>
#include <string_view>

namespace velora {

// Hides Xtream credentials before a text reaches the log: the two path
// segments after "/live/", "/movie/" or "/series/" become "***/***", and the
// values of username=, password=, token= and pass= (any letter case) become
// "***" up to the next '&', space or double quote.
std::string mask_credentials(std::string_view text);

// The longest prefix of `text` of at most `max_bytes` bytes that does not
// split a UTF-8 character.
std::string_view cut_utf8(std::string_view text, std::size_t max_bytes);

}  // namespace velora
