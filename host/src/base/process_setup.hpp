#pragma once
#include <string_view>

namespace velora {

// Writes the message and a line feed to standard error and aborts at once:
// start-up cannot go on, and nothing is unwound.
[[noreturn]] void fatal(std::string_view message);

// Writes the message and a line feed to standard error and ends the process
// with status 1, for start-up that cannot go on because of what the program
// was given (no display to open), not because of a fault of its own: an
// abort would leave a core file and read as a crash.
[[noreturn]] void exit_failed(std::string_view message);

// Opens every closed standard descriptor (0, 1, 2) on /dev/null, so that a
// later open() cannot land in one of those slots and receive stray output.
// Aborts when /dev/null cannot be opened.
void settle_std_descriptors();

// A write to a closed pipe or socket must fail with EPIPE in the task that
// made it instead of ending the process. Aborts when it cannot be set.
void ignore_sigpipe();

}  // namespace velora
