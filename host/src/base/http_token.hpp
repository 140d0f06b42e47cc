#pragma once
// HTTP's tokens and header names, read alike by the guarded fetch and the
// loopback server: ASCII only, whatever the process locale says (GTK sets
// the user's, and a Latin-1 one calls 0xC4 a letter).
#include <string_view>

namespace velora {

// An RFC 9110 token (a method or a header name): not empty, ASCII token
// characters only.
bool is_http_token(std::string_view text);

// ASCII case-insensitive equality, for header names and the tokens in
// their values.
bool same_name(std::string_view a, std::string_view b);

}  // namespace velora
