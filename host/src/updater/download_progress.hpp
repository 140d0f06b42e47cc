#pragma once
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

namespace velora::updater {

// A Content-Length value as a decimal number: an optional "+", then digits
// only, within 64 bits. White space around it is the header's, not the
// value's, and is dropped.
std::optional<std::uint64_t> parse_content_length(std::string_view value);

// The integer part of received × 100 ÷ total, at most 100; none when the
// total is 0.
std::optional<int> progress_percent(std::uint64_t received, std::uint64_t total);

// The byte counter of one download. Every chunk of a download whose length
// is known sends a percentage, also when it has not changed; the counter
// stays locked while the percentage is sent, so events leave in chunk order.
class DownloadProgress {
public:
    using Emit = std::function<void(int percent)>;
    explicit DownloadProgress(Emit emit) : m_emit(std::move(emit)) {}

    // `total` is the announced length, none when there was none.
    void on_chunk(std::size_t length, std::optional<std::uint64_t> total);

    [[nodiscard]] std::uint64_t received() const;

private:
    mutable std::mutex m_mutex;
    std::uint64_t m_received = 0;
    Emit m_emit;
};

}  // namespace velora::updater
