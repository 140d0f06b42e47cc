/*
 * Parses an announced download length and turns the running byte count into a percentage of it.
 * DownloadProgress adds each chunk to its count and, when the length is known, sends the
 * percentage through its callback while still holding its lock.
 */
#include "updater/download_progress.hpp"

#include <charconv>
#include <limits>

namespace velora::updater {

std::optional<std::uint64_t> parse_content_length(std::string_view value) {
    const auto first = value.find_first_not_of(" \t");
    if (first == std::string_view::npos) return std::nullopt;
    // Both ends trimmed; find_last_not_of cannot be npos here, since a non-blank character was
    // found.
    value = value.substr(first, value.find_last_not_of(" \t") - first + 1);
    // A "-" is not stripped and fails the digit check below.
    if (value.starts_with('+')) value.remove_prefix(1);
    if (value.empty()) return std::nullopt;
    for (char c : value)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t n = 0;
    // Digits alone can still exceed 64 bits: "18446744073709551616" makes from_chars report out of
    // range, and the answer is none.
    const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), n);
    if (ec != std::errc{} || end != value.data() + value.size()) return std::nullopt;
    return n;
}

std::optional<int> progress_percent(std::uint64_t received, std::uint64_t total) {
    if (total == 0) return std::nullopt;
    // A server sending more than it announced still reads as 100.
    if (received >= total) return 100;
    // received < total, so received × 100 fits in 128 bits and the quotient is below 100.
    __extension__ using Wide = unsigned __int128;
    // Example: received 1, total 3 gives 100 ÷ 3, truncated to 33.
    return static_cast<int>(static_cast<Wide>(received) * 100U / total);
}

void DownloadProgress::on_chunk(std::size_t length, std::optional<std::uint64_t> total) {
    std::lock_guard lock(m_mutex);
    const std::uint64_t room = std::numeric_limits<std::uint64_t>::max() - m_received;
    // The count stops at the 64-bit maximum instead of wrapping back to a small number.
    m_received += length < room ? length : room;
    // Without a length or a callback the chunk is only counted.
    if (!total || !m_emit) return;
    const auto percent = progress_percent(m_received, *total);
    if (!percent) return;
    try {
        m_emit(*percent);
    } catch (...) {
        // A page that cannot be told does not stop the download.
    }
}

std::uint64_t DownloadProgress::received() const {
    std::lock_guard lock(m_mutex);
    return m_received;
}

}  // namespace velora::updater
