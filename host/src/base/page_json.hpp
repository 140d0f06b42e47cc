#pragma once
// JSON text from a page, read in time proportional to its length.
#include <nlohmann/json.hpp>
#include <string_view>

namespace velora {

// The value nlohmann's own reader gives for `text` (members in the order
// written; a repeated key keeps its first place and its last value), or a
// discarded value where that reader fails. Unlike it, an object's members are found
// through an index rather than by walking the object for every key, which
// made an object of n members cost n²/2 key comparisons: a page message of
// 200,000 headers held the main thread for about a minute.
nlohmann::ordered_json parse_page_json(std::string_view text);

}  // namespace velora
