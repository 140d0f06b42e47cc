#pragma once

namespace velora {

// Wires the host together and hands the main thread to the event loop; the
// process ends inside it.
[[noreturn]] void run();

}  // namespace velora
