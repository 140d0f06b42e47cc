#include "platform/page_api_script.hpp"

#include <nlohmann/json.hpp>

namespace velora::platform {
namespace {

std::string replace_all(std::string text, std::string_view token, std::string_view with) {
    for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, at + with.size()))
        text.replace(at, token.size(), with);
    return text;
}

std::string object_members(const std::map<std::string, std::string>& entries) {
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    for (const auto& [name, value] : entries) object[name] = value;
    // ASCII only: U+2028 and U+2029 end a line in older script engines,
    // and invalid UTF-8 becomes U+FFFD rather than a throw.
    const std::string text = object.dump(-1, ' ', true, nlohmann::ordered_json::error_handler_t::replace);
    return text.substr(1, text.size() - 2);  // less the braces the script has already
}

}  // namespace

std::string page_api_script(std::string_view source, std::string_view invoke_key,
                            const std::map<std::string, std::string>& stream_bases) {
    std::string script = replace_all(std::string(source), k_invoke_key_token, invoke_key);
    return replace_all(std::move(script), k_stream_schemes_token, object_members(stream_bases));
}

}  // namespace velora::platform
