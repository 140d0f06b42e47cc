#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The one diagnostic log: each line is "[t=" + whole milliseconds since the
// first line of the run that could be written (right-aligned in 8 columns) +
// "] " + the text, masked and then escaped (escape_log_text) + "\n". Best
// effort: a line that cannot be written is dropped and nobody is told.
class DiagnosticLog {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    using PathSource = std::function<std::string()>;

    DiagnosticLog(PathSource path, Clock clock);

    // Callable from any thread. Each call opens, appends once and closes, so
    // lines of concurrent writers never interleave inside a line.
    void write(std::string_view text);

    // The formatted line for `text` written `elapsed_ms` after the clock's zero.
    static std::string format_line(std::uint64_t elapsed_ms, std::string_view text);

private:
    PathSource m_path;
    Clock m_clock;
    std::once_flag m_start_once;
    std::chrono::steady_clock::time_point m_start{};
};

// "velora-mpv.log" in temp_dir().
std::string log_file_path();

// The process-wide log used by every writer of the host.
void write_log_line(std::string_view text);

// Longest page text kept, in bytes, after masking.
inline constexpr std::size_t k_page_line_max_bytes = 500;

// "[pagina] " + the page's text, masked first and then cut to 500 bytes on a
// character boundary: cutting first could split "/live/USER/PASS/" so that
// the masking no longer recognises it and the credentials reach the disk.
std::string page_log_text(std::string_view message);

}  // namespace velora
