/*
 * Reads FetchOptions from JSON in either of two forms: an object whose five fields are looked up
 * by name, or an array of exactly five values in field order. Both forms go through read_fields,
 * which reads method, body, headers, allow_host and timeout_ms in that order. A null or missing
 * field is left absent. The first field that fails stops the read and leaves its reason in
 * `error`.
 */
#include "net/fetch_options.hpp"

#include "base/command_args.hpp"

#include <array>

namespace velora {
namespace {

constexpr std::string_view k_expecting = "struct FetchOptions";

// Null succeeds and leaves `out` unset; any other non-string fails.
bool read_string(const nlohmann::ordered_json& v, std::optional<std::string>& out, std::string& error) {
    if (v.is_null()) return true;
    if (!v.is_string()) {
        error = "invalid type: " + describe_json_value(v) + ", expected a string";
        return false;
    }
    out = v.get<std::string>();
    return true;
}

bool read_headers(const nlohmann::ordered_json& v, std::optional<std::vector<std::pair<std::string, std::string>>>& out,
                  std::string& error) {
    if (v.is_null()) return true;
    if (!v.is_object()) {
        error = "invalid type: " + describe_json_value(v) + ", expected a map";
        return false;
    }
    std::vector<std::pair<std::string, std::string>> headers;
    // ordered_json keeps the object's key order, so headers reach the request in the order the
    // caller wrote them.
    for (const auto& [name, value] : v.items()) {
        if (!value.is_string()) {
            error = "invalid type: " + describe_json_value(value) + ", expected a string";
            return false;
        }
        headers.emplace_back(name, value.get<std::string>());
    }
    out = std::move(headers);
    return true;
}

bool read_timeout(const nlohmann::ordered_json& v, std::optional<std::uint64_t>& out, std::string& error) {
    if (v.is_null()) return true;
    if (v.is_number_unsigned()) {
        out = v.get<std::uint64_t>();
        return true;
    }
    // A non-negative value held as a signed integer is also taken. For example, -1 gives "invalid
    // value", while 1.5 or "5" gives "invalid type".
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0) {
        out = static_cast<std::uint64_t>(v.get<std::int64_t>());
        return true;
    }
    error = (v.is_number_integer() ? "invalid value: " : "invalid type: ") + describe_json_value(v) + ", expected u64";
    return false;
}

bool read_fields(const std::array<const nlohmann::ordered_json*, 5>& f, FetchOptions& o, std::string& error) {
    // A static null lets an absent field be read through a reference that stays valid.
    static const nlohmann::ordered_json null_value;
    auto at = [&](std::size_t i) -> const nlohmann::ordered_json& { return f[i] != nullptr ? *f[i] : null_value; };
    // The && chain stops at the first failure, so `error` names that field and the later ones are
    // never read.
    return read_string(at(0), o.method, error) && read_string(at(1), o.body, error) &&
           read_headers(at(2), o.headers, error) && read_string(at(3), o.allow_host, error) &&
           read_timeout(at(4), o.timeout_ms, error);
}

}  // namespace

std::optional<FetchOptions> fetch_options_from_json(const nlohmann::ordered_json& value, std::string& error) {
    FetchOptions o;
    if (value.is_object()) {
        // Only the five names are looked up; any other key is ignored.
        auto field = [&](const char* name) -> const nlohmann::ordered_json* {
            const auto it = value.find(name);
            return it == value.end() ? nullptr : &*it;
        };
        if (!read_fields({field("method"), field("body"), field("headers"), field("allow_host"), field("timeout_ms")}, o,
                         error))
            return std::nullopt;
        return o;
    }
    if (value.is_array()) {
        // For example, a three-element array gives "invalid length 3, expected struct FetchOptions
        // with 5 elements".
        if (value.size() < 5) {
            error = "invalid length " + std::to_string(value.size()) + ", expected " + std::string(k_expecting) +
                    " with 5 elements";
            return std::nullopt;
        }
        if (value.size() > 5) {
            error = "trailing characters, expected " + std::string(k_expecting) + " with 5 elements";
            return std::nullopt;
        }
        if (!read_fields({&value[0], &value[1], &value[2], &value[3], &value[4]}, o, error)) return std::nullopt;
        return o;
    }
    // Reached for strings, numbers, booleans and null.
    error = "invalid type: " + describe_json_value(value) + ", expected " + std::string(k_expecting);
    return std::nullopt;
}

}  // namespace velora
