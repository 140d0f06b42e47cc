#pragma once
#include "context/embedded_assets.hpp"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace velora {

// The page files kept Brotli-compressed in the program. Lookups match the
// path exactly (letter case included) and decompress on every request:
// the page asks for each file once per load, so a cache would only hold
// memory.
class AssetTable {
public:
    explicit AssetTable(std::span<const embedded::EmbeddedFile> files) : m_files(files) {}

    [[nodiscard]] std::optional<std::string> lookup(std::string_view path) const;

    // The MIME type the webview is told for a served path.
    [[nodiscard]] static std::string_view mime_type(std::string_view path);

private:
    std::span<const embedded::EmbeddedFile> m_files;
};

// Decompresses a whole Brotli stream; none when it is damaged or truncated.
std::optional<std::string> brotli_decompress(std::span<const unsigned char> packed);

}  // namespace velora
