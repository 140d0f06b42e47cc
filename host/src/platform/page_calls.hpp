#pragma once
// The host's side of the page API: one message from a page ({key, cmd, args}
// as JSON text) read and answered, the framework's own commands here and the
// program's through its dispatcher. Every byte comes from the page, so no
// message, whatever it holds, may throw or crash: each one is answered.
#include "base/invocation.hpp"
#include "platform/application.hpp"

#include <cstddef>
#include <string>
#include <string_view>

namespace velora::platform {

// The answer to a message that did not come from our page API.
inline constexpr std::string_view k_message_refused = "cerere respinsă";

// Nothing the page API sends nests near this; a deeper message is refused
// before it is read, since writing such a value out again (an event's
// payload) recurses once per level.
inline constexpr std::size_t k_max_message_depth = 64;

// Reads and answers one message from the page of `window_label`; `run_key`
// is the key this run's page API carries.
void handle_page_message(Application& app, const InvokeHandler& invoke, std::string_view run_key,
                         const std::string& window_label, bool local_page, std::string_view text, Responder responder);

// The framework's own page commands ("plugin:<plugin>|<command>") the page
// API uses, once the permission table has admitted the call.
void framework_command(Application& app, Invocation& call);

// True when arrays and objects in `json_text` nest deeper than `limit`
// (brackets inside strings do not count).
[[nodiscard]] bool nests_deeper_than(std::string_view json_text, std::size_t limit);

}  // namespace velora::platform
