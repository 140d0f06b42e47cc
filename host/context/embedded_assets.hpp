#pragma once
#include <cstddef>

// The page files and page scripts built into the program (generated source).
namespace velora::embedded {

struct EmbeddedFile {
    const char* path;
    const unsigned char* brotli;
    std::size_t size;
};

extern const EmbeddedFile k_page_files[];
extern const std::size_t k_page_file_count;
// The script bundle's SHA-256 as a policy source: 'sha256-<base64>'.
extern const char* const k_script_hash;
extern const char* const k_page_api_script;
extern const char* const k_page_bridge_script;

}  // namespace velora::embedded
