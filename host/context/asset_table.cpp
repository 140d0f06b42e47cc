/*
 * Serves embedded page files by exact path, decompressing the Brotli entry into a fresh string on
 * every lookup, and maps file extensions to MIME types.
 */
#include "context/asset_table.hpp"

#include <brotli/decode.h>
#include <memory>

namespace velora {

std::optional<std::string> brotli_decompress(std::span<const unsigned char> packed) {
    std::unique_ptr<BrotliDecoderState, decltype(&BrotliDecoderDestroyInstance)> state(
        BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), &BrotliDecoderDestroyInstance);
    if (!state) return std::nullopt;
    std::string out;
    std::size_t in_left = packed.size();
    const std::uint8_t* in = packed.data();
    char chunk[64 * 1024];
    // Decodes in 64 KiB stack chunks and appends each chunk's filled part before judging the
    // result, so output written in the final round is kept.
    while (true) {
        std::size_t out_left = sizeof chunk;
        auto* next_out = reinterpret_cast<std::uint8_t*>(chunk);
        const auto r = BrotliDecoderDecompressStream(state.get(), &in_left, &in, &out_left, &next_out, nullptr);
        out.append(chunk, sizeof chunk - out_left);
        // A stream that ends with input left over means bytes trail it, so the whole result is
        // refused.
        if (r == BROTLI_DECODER_RESULT_SUCCESS) return in_left == 0 ? std::optional(std::move(out)) : std::nullopt;
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) continue;
        return std::nullopt;  // error, or input ended before the stream did
    }
}

std::optional<std::string> AssetTable::lookup(std::string_view path) const {
    // The first entry with an equal path wins; an absent path or a damaged entry both give none.
    for (const auto& f : m_files)
        if (path == f.path) return brotli_decompress({f.brotli, f.size});
    return std::nullopt;
}

std::string_view AssetTable::mime_type(std::string_view path) {
    if (path.ends_with(".html")) return "text/html";
    if (path.ends_with(".js")) return "text/javascript";
    if (path.ends_with(".css")) return "text/css";
    return "application/octet-stream";
}

}  // namespace velora
