#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace velora {

// Reads a command's named arguments by the argument rules of the command
// channel. The first failure is kept and later reads answer defaults, so a
// body reads everything and then checks ok() once before doing any work.
class ArgReader {
public:
    ArgReader(const nlohmann::ordered_json& args, std::string_view command) : m_args(args), m_command(command) {}

    std::string string(std::string_view key);
    bool boolean(std::string_view key);
    double number(std::string_view key);
    std::uint8_t byte(std::string_view key);  // an integer 0..255
    std::uint32_t u32(std::string_view key);  // an integer 0..4294967295
    // Absent and null both mean "not given".
    std::optional<std::string> optional_string(std::string_view key);
    std::optional<bool> optional_boolean(std::string_view key);

    [[nodiscard]] bool ok() const { return m_error.empty(); }
    // "invalid args `<key>` for command `<command>`: <reason>"
    [[nodiscard]] const std::string& error() const { return m_error; }

private:
    const nlohmann::ordered_json* find(std::string_view key, bool required);
    void fail(std::string_view key, const std::string& reason);

    const nlohmann::ordered_json& m_args;
    std::string m_command;
    std::string m_error;
};

// How a JSON reader names a value it did not expect: `string "x"`, `integer `5``...
std::string describe_json_value(const nlohmann::ordered_json& v);

}  // namespace velora
