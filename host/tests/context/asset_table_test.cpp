/*
 * Checks the embedded asset table built from brotli-compressed files. lookup answers only exact
 * paths, returning the decompressed text, and brotli_decompress refuses streams that are cut short
 * or padded. mime_type names the type from the extension, and add_script_source merges a hash into
 * a page policy. Fixtures compress their own text with the brotli encoder, so each result can be
 * compared with the original string.
 */
#include "context/app_context.hpp"
#include "context/asset_table.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Sizes the buffer to the encoder's worst case and passes its size in as the capacity. The encoder
// writes back the number of bytes produced, and the vector is trimmed to that length.
std::vector<unsigned char> brotli(const std::string& text) {
    std::vector<unsigned char> out(BrotliEncoderMaxCompressedSize(text.size()) + 16);
    std::size_t size = out.size();
    BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                          reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
    out.resize(size);
    return out;
}

struct Fixture {
    std::string html = "<!doctype html><script src=\"/assets/index-abc.js\"></script>";
    // 100000 repeated characters compress to a small fraction of their size, so decoding must grow
    // its output well past the input length.
    std::string js = std::string(100000, 'x') + "console.log(1)";
    std::vector<unsigned char> html_z = brotli(html), js_z = brotli(js);
    // The entries point into html_z and js_z, which are declared earlier and so are constructed
    // first. A copy of Fixture would still point into the original's vectors.
    velora::embedded::EmbeddedFile files[2] = {{"/index.html", html_z.data(), html_z.size()},
                                                {"/assets/index-abc.js", js_z.data(), js_z.size()}};
    velora::AssetTable table{files};
};

TEST(AssetTable, AnswersOnlyExactPathsWithTheWholeFile) {
    Fixture f;
    EXPECT_EQ(f.table.lookup("/index.html"), f.html);
    EXPECT_EQ(f.table.lookup("/assets/index-abc.js"), f.js);
    for (const char* path : {"/", "", "/INDEX.html", "index.html", "/index.html/", "/assets/index-ABC.js",
                             "/assets/../index.html", "/index.htm"}) {
        SCOPED_TRACE(path);
        EXPECT_EQ(f.table.lookup(path), std::nullopt);
    }
}

TEST(AssetTable, DamagedOrTruncatedEntriesGiveNothing) {
    Fixture f;
    // Cuts of 0 bytes, 1 byte, half the stream and all but one byte must each fail, including the
    // empty span.
    for (std::size_t cut : {std::size_t{0}, std::size_t{1}, f.js_z.size() / 2, f.js_z.size() - 1}) {
        SCOPED_TRACE(cut);
        EXPECT_EQ(velora::brotli_decompress({f.js_z.data(), cut}), std::nullopt);
    }
    auto extra = f.js_z;
    extra.push_back(0);
    EXPECT_EQ(velora::brotli_decompress(extra), std::nullopt);  // bytes after the stream's end
}

TEST(AssetTable, NamesTheTypeOfEachServedFile) {
    EXPECT_EQ(velora::AssetTable::mime_type("/index.html"), "text/html");
    EXPECT_EQ(velora::AssetTable::mime_type("/assets/index-x.js"), "text/javascript");
    EXPECT_EQ(velora::AssetTable::mime_type("/assets/style-x.css"), "text/css");
}

TEST(PagePolicy, AddsTheBundleHashToScriptSrc) {
    const std::string hash = "'sha256-AAAA'";
    struct Row {
        const char* policy;
        const char* expected;
    } rows[] = {
        {"default-src 'self'; script-src 'self'; object-src 'none'",
         "default-src 'self'; script-src 'self' 'sha256-AAAA'; object-src 'none'"},
        {"script-src 'self'", "script-src 'self' 'sha256-AAAA'"},
        {"default-src 'self'", "default-src 'self'; script-src 'sha256-AAAA'"},
        // A directive whose name only contains "script-src" is not it.
        {"x-script-src 'self'; script-src 'none'", "x-script-src 'self'; script-src 'none' 'sha256-AAAA'"},
    };
    // When script-src is missing, it is added as a new directive holding only the hash, after ";
    // ". When it exists, the hash is appended after its last source.
    for (const auto& r : rows) {
        SCOPED_TRACE(r.policy);
        EXPECT_EQ(velora::add_script_source(r.policy, hash), r.expected);
    }
}

}  // namespace
