#pragma once
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// The content of doh.json.
struct DohState {
    std::uint8_t provider = 1;
};

// {"provider":N} with N an integer 0..255 exactly once (other keys skipped),
// or [N]; anything else is none.
std::optional<DohState> parse_doh_state(std::string_view text);

// The compact {"provider":N}.
std::string format_doh_state(std::uint8_t provider);

std::optional<std::filesystem::path> doh_state_path();

// The provider id kept in the file; 1 when there is no usable file.
std::uint8_t read_doh_provider_setting(const std::filesystem::path& path);
std::uint8_t read_doh_provider_setting();

// Best effort; answers whether the file now holds the id.
bool write_doh_provider_setting(std::uint8_t provider);

}  // namespace velora
