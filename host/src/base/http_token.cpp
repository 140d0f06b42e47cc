/*
 * Checks HTTP tokens and compares header names using ASCII-only character tests, so the process
 * locale never changes a result.
 */
#include "base/http_token.hpp"

#include <algorithm>

namespace velora {
namespace {

bool is_token_char(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

bool is_http_token(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), is_token_char); }

bool same_name(std::string_view a, std::string_view b) {
    // The lengths are compared first and then each byte pair is folded, so "Content-Length" equals
    // "content-length".
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

}  // namespace velora
