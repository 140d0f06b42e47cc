#pragma once
#include <string>
#include <string_view>

namespace velora {

// The text as a log line may carry it: nothing in it can start a line of its
// own or act on the terminal of whoever reads the log with cat or less. CR
// and LF become "\r" and "\n"; the other C0 controls and DEL "\xHH"; the C1
// controls (U+0080 to U+009F, NEL among them) and the line and paragraph
// separators U+2028 and U+2029 "\uHHHH"; each byte that is not part of valid
// UTF-8 "\xHH". Tab and all other valid UTF-8 stay as they are.
std::string escape_log_text(std::string_view text);

}  // namespace velora
