/*
 * Reads and writes the persisted DNS-over-HTTPS provider choice, kept as doh.json in the config
 * directory. Parsing accepts {"provider":N} or a one-item array [N], with N an integer from 0 to
 * 255. Reading falls back to provider 1 when there is no path, no file or no usable content.
 * Writing replaces the whole file atomically with the compact object.
 */
#include "doh/doh_state.hpp"

#include "base/paths.hpp"
#include "base/settings_file.hpp"
#include "base/strict_json.hpp"

namespace velora {
namespace {

constexpr std::uint8_t k_default_provider = 1;

std::optional<DohState> from_value(const json::Value* v) {
    if (v == nullptr) return std::nullopt;
    // The range check rejects values such as 256 or -1, so the cast below cannot wrap.
    const auto id = v->integer_in(0, 255);
    if (!id) return std::nullopt;
    return DohState{static_cast<std::uint8_t>(*id)};
}

}  // namespace

std::optional<DohState> parse_doh_state(std::string_view text) {
    const auto doc = json::parse_strict(text);
    if (!doc) return std::nullopt;
    if (doc->kind == json::Value::Kind::array)
        return doc->items.size() == 1 ? from_value(doc->items.data()) : std::nullopt;
    if (doc->kind == json::Value::Kind::object) return from_value(doc->unique_member("provider"));
    return std::nullopt;
}

std::string format_doh_state(std::uint8_t provider) {
    return "{\"provider\":" + std::to_string(static_cast<unsigned>(provider)) + "}";
}

std::optional<std::filesystem::path> doh_state_path() { return config_file_path("doh.json"); }

std::uint8_t read_doh_provider_setting(const std::filesystem::path& path) {
    const auto text = read_whole_file(path);
    if (!text) return k_default_provider;
    const auto state = parse_doh_state(*text);
    // An id outside the provider table, such as 9, comes back unchanged. Once set, it acts as off.
    return state ? state->provider : k_default_provider;
}

std::uint8_t read_doh_provider_setting() {
    const auto path = doh_state_path();
    return path ? read_doh_provider_setting(*path) : k_default_provider;
}

bool write_doh_provider_setting(std::uint8_t provider) {
    const auto path = doh_state_path();
    return path && replace_file_atomically(*path, format_doh_state(provider));
}

}  // namespace velora
