#include "base/diagnostic_log.hpp"

#include "base/credential_mask.hpp"
#include "base/log_escape.hpp"
#include "base/paths.hpp"

#include <charconv>
#include <fcntl.h>
#include <unistd.h>

namespace velora {
namespace {

constexpr std::size_t k_time_field_width = 8;

}  // namespace

DiagnosticLog::DiagnosticLog(PathSource path, Clock clock) : m_path(std::move(path)), m_clock(std::move(clock)) {}

std::string DiagnosticLog::format_line(std::uint64_t elapsed_ms, std::string_view text) {
    char digits[24];
    const auto res = std::to_chars(std::begin(digits), std::end(digits), elapsed_ms);
    const auto n = static_cast<std::size_t>(res.ptr - digits);
    std::string line = "[t=";
    if (n < k_time_field_width) line.append(k_time_field_width - n, ' ');
    line.append(digits, n);
    line += "] ";
    line += text;
    line.push_back('\n');
    return line;
}

void DiagnosticLog::write(std::string_view text) {
    const std::string path = m_path();
    // O_NOFOLLOW and 0600: the temporary directory may be /tmp, shared by
    // every user, where a planted link or a readable log would leak lines.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return;
    // The clock starts with the first line whose file could be opened.
    std::call_once(m_start_once, [this] { m_start = m_clock(); });
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(m_clock() - m_start).count();
    const std::string line =
        format_line(elapsed < 0 ? 0U : static_cast<std::uint64_t>(elapsed), escape_log_text(mask_credentials(text)));
    // One append of the whole line keeps concurrent lines apart; a short or
    // failed write is dropped by design.
    [[maybe_unused]] const auto written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

std::string log_file_path() { return join_path(temp_dir(), "velora-mpv.log"); }

void write_log_line(std::string_view text) {
    static DiagnosticLog log(log_file_path, [] { return std::chrono::steady_clock::now(); });
    log.write(text);
}

std::string page_log_text(std::string_view message) {
    const std::string masked = mask_credentials(message);
    std::string line = "[pagina] ";
    line += cut_utf8(masked, k_page_line_max_bytes);
    return line;
}

}  // namespace velora
