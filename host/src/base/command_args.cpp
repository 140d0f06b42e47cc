/*
 * Reads typed named arguments out of a command's JSON argument object and reports the first
 * mismatch as one message. Each typed read goes through find, which stops every lookup once an
 * error is held, and then checks the JSON type. A failure goes through fail, which keeps only the
 * first message, and the read returns a zero-like default. describe_json_value names the offending
 * value inside those messages.
 */
#include "base/command_args.hpp"

#include <charconv>

namespace velora {

std::string describe_json_value(const nlohmann::ordered_json& v) {
    switch (v.type()) {
    case nlohmann::ordered_json::value_t::null: return "null";
    // This gives, for example, "boolean `true`". Strings below keep their JSON quotes and escapes
    // through dump, as in string "x".
    case nlohmann::ordered_json::value_t::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case nlohmann::ordered_json::value_t::number_integer: return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
    case nlohmann::ordered_json::value_t::number_unsigned: return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
    case nlohmann::ordered_json::value_t::number_float: {
        char buf[32];
        // to_chars without a format writes the shortest text that reads back as the same double,
        // so 1.5 gives "floating point `1.5`".
        const auto r = std::to_chars(std::begin(buf), std::end(buf), v.get<double>());
        return "floating point `" + std::string(buf, r.ptr) + "`";
    }
    case nlohmann::ordered_json::value_t::string: return "string " + v.dump();
    case nlohmann::ordered_json::value_t::array: return "sequence";
    case nlohmann::ordered_json::value_t::object: return "map";
    default: return "value";
    }
}

void ArgReader::fail(std::string_view key, const std::string& reason) {
    // Only the first failure is kept, so a later bad key never overwrites the message for an
    // earlier one.
    if (!m_error.empty()) return;
    m_error = "invalid args `" + std::string(key) + "` for command `" + m_command + "`: " + reason;
}

const nlohmann::ordered_json* ArgReader::find(std::string_view key, bool required) {
    if (!m_error.empty()) return nullptr;
    const auto it = m_args.find(key);
    if (it == m_args.end()) {
        // A missing required key yields, for example, "invalid args `id` for command `play`:
        // command play missing required key id".
        if (required) fail(key, "command " + m_command + " missing required key " + std::string(key));
        return nullptr;
    }
    return &*it;
}

std::string ArgReader::string(std::string_view key) {
    const auto* v = find(key, true);
    if (v == nullptr) return {};
    if (!v->is_string()) {
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected a string");
        return {};
    }
    return v->get<std::string>();
}

bool ArgReader::boolean(std::string_view key) {
    const auto* v = find(key, true);
    if (v == nullptr) return false;
    if (!v->is_boolean()) {
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected a boolean");
        return false;
    }
    return v->get<bool>();
}

double ArgReader::number(std::string_view key) {
    const auto* v = find(key, true);
    if (v == nullptr) return 0.0;
    // Integers are accepted too and converted to double, so 3 reads as 3.0.
    if (!v->is_number()) {
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected f64");
        return 0.0;
    }
    return v->get<double>();
}

std::uint8_t ArgReader::byte(std::string_view key) {
    const auto* v = find(key, true);
    if (v == nullptr) return 0;
    // An integer may arrive as an unsigned or a signed JSON number. Each form is range-checked
    // before the cast, so 256 or -1 never wraps into a byte.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= 255) return static_cast<std::uint8_t>(v->get<std::uint64_t>());
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && v->get<std::int64_t>() <= 255)
        return static_cast<std::uint8_t>(v->get<std::int64_t>());
    // An integer out of range is an invalid value, as in "invalid value: integer `-1`, expected
    // u8". Anything else, such as 1.5 or "7", is an invalid type.
    if (v->is_number_integer() || v->is_number_unsigned())
        fail(key, "invalid value: " + describe_json_value(*v) + ", expected u8");
    else
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected u8");
    return 0;
}

std::uint32_t ArgReader::u32(std::string_view key) {
    const auto* v = find(key, true);
    if (v == nullptr) return 0;
    constexpr std::uint64_t k_max = 0xFFFF'FFFFU;
    if (v->is_number_unsigned() && v->get<std::uint64_t>() <= k_max) return static_cast<std::uint32_t>(v->get<std::uint64_t>());
    // The sign check comes before the cast to unsigned, so a negative value cannot turn into a
    // huge one that passes.
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0 && static_cast<std::uint64_t>(v->get<std::int64_t>()) <= k_max)
        return static_cast<std::uint32_t>(v->get<std::int64_t>());
    if (v->is_number_integer() || v->is_number_unsigned())
        fail(key, "invalid value: " + describe_json_value(*v) + ", expected u32");
    else
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected u32");
    return 0;
}

std::optional<std::string> ArgReader::optional_string(std::string_view key) {
    const auto* v = find(key, false);
    // An absent key or null returns none without an error, but a value of the wrong type still
    // fails.
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_string()) {
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected a string");
        return std::nullopt;
    }
    return v->get<std::string>();
}

std::optional<bool> ArgReader::optional_boolean(std::string_view key) {
    const auto* v = find(key, false);
    if (v == nullptr || v->is_null()) return std::nullopt;
    if (!v->is_boolean()) {
        fail(key, "invalid type: " + describe_json_value(*v) + ", expected a boolean");
        return std::nullopt;
    }
    return v->get<bool>();
}

}  // namespace velora
