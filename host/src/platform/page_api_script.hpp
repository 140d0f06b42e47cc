#pragma once
// The page API script as one run hands it to every page: the text embedded
// at build time with this run's invoke key and the stream schemes' base
// addresses written into it.
#include <map>
#include <string>
#include <string_view>

namespace velora::platform {

// Stands where the key goes, inside a string literal.
inline constexpr std::string_view k_invoke_key_token = "__VELORA_INVOKE_KEY__";
// Stands inside an object literal, as a comment, so the script runs as it
// is too (with no stream scheme); it becomes the object's members.
inline constexpr std::string_view k_stream_schemes_token = "/*__VELORA_STREAM_SCHEMES__*/";

// `source` with every key token replaced by `invoke_key` (which must need
// no escaping in a string literal, as a hex key does not) and every stream
// schemes token by one member per entry of `stream_bases`, scheme name to
// base address, written as JSON: whatever the texts hold, the literal stays
// one literal.
[[nodiscard]] std::string page_api_script(std::string_view source, std::string_view invoke_key,
                                          const std::map<std::string, std::string>& stream_bases);

}  // namespace velora::platform
