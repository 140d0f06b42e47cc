#pragma once
#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace velora {

// The options of one guarded request; every field may be absent.
struct FetchOptions {
    std::optional<std::string> method;
    std::optional<std::string> body;
    std::optional<std::vector<std::pair<std::string, std::string>>> headers;  // in the caller's order
    std::optional<std::string> allow_host;  // read and ignored: only the allowed host is exempt
    std::optional<std::uint64_t> timeout_ms;
};

// What a successful guarded request gives back.
struct FetchResult {
    std::string url;  // the final URL after redirects
    std::uint16_t status = 0;
    std::string body;
};

// FetchOptions from a command's JSON: an object with the five field names
// or an array of exactly five values in field order. On failure `error`
// holds the JSON reader's reason.
std::optional<FetchOptions> fetch_options_from_json(const nlohmann::ordered_json& value, std::string& error);

}  // namespace velora
