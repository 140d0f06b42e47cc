/*
 * Parses minisign public keys and checks minisign signatures with libsodium, taking each file as
 * the base64 text of its whole contents. decode_base64 turns that text into the file's bytes and
 * split_lines cuts them into lines. decode_exact then decodes a key or signature line, and only a
 * line of exactly the expected byte count passes. parse_public_key yields the 8-byte key id and
 * the 32-byte key. verify_minisign matches that key id against the signature line, then checks the
 * signature over the data and then the global signature over the signature plus the trusted
 * comment.
 */
#include "updater/minisign.hpp"

#include <sodium.h>

#include <algorithm>
#include <vector>

namespace velora::updater {
namespace {

constexpr std::string_view k_untrusted_prefix = "untrusted comment: ";
constexpr std::string_view k_trusted_prefix = "trusted comment: ";
// A decoded key line holds the two algorithm bytes at offset 0, the key id at offset 2 and the key
// at offset 10, which are the offsets parse_public_key copies from.
constexpr std::size_t k_key_line_bytes = 2 + 8 + 32;        // algorithm, key id, key
// The signature line has the same layout as the key line, so the 64-byte signature starts at
// offset 10.
constexpr std::size_t k_signature_line_bytes = 2 + 8 + 64;  // algorithm, key id, signature
constexpr std::size_t k_global_signature_bytes = 64;
// The fixed sizes above and the key arrays in PublicKey are only correct while libsodium's
// constants have these values.
static_assert(crypto_sign_BYTES == 64 && crypto_sign_PUBLICKEYBYTES == 32);
// The prehash digest buffer in verify_minisign uses this size, so its 64 bytes are the digest that
// gets signed.
static_assert(crypto_generichash_BYTES_MAX == 64);

void init_sodium() {
    // Safe to call from several threads; later calls return at once.
    [[maybe_unused]] static const int once = sodium_init();
}

// Lines of a minisign file: "\n" or "\r\n" ends a line, and the last line
// may lack its line feed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    // For example, "a\r\nb\n" gives {"a", "b"}: after the last line feed the text is empty and the
    // loop ends, so a trailing line feed adds no empty line. An empty line in the middle is kept,
    // which then fails the callers' line-count checks.
    while (!text.empty()) {
        const auto nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// Text that is not base64 and bytes of any other length both give none, so callers can index fixed
// offsets without further checks.
std::optional<std::string> decode_exact(std::string_view text, std::size_t size) {
    auto bytes = decode_base64(text);
    if (!bytes || bytes->size() != size) return std::nullopt;
    return bytes;
}

const unsigned char* as_bytes(std::string_view s) { return reinterpret_cast<const unsigned char*>(s.data()); }

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
    init_sodium();
    // This is an upper bound on the decoded size: 8 characters reserve 9 bytes, while at most 6
    // are decoded.
    std::string out(text.size() / 4 * 3 + 3, '\0');
    std::size_t written = 0;
    const char* end = nullptr;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                          &written, &end, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    // Decoding stops at the first byte that is not base64; anything left is junk.
    if (end != text.data() + text.size()) return std::nullopt;
    // The buffer is cut to the bytes actually decoded, dropping the slack reserved above.
    out.resize(written);
    return out;
}

std::optional<PublicKey> parse_public_key(std::string_view file_base64) {
    const auto file = decode_base64(file_base64);
    if (!file) return std::nullopt;
    const auto lines = split_lines(*file);
    // A key file must be exactly two lines, so a trailing line feed is accepted but any third line
    // is rejected.
    if (lines.size() != 2 || !lines[0].starts_with(k_untrusted_prefix)) return std::nullopt;
    const auto raw = decode_exact(lines[1], k_key_line_bytes);
    // Key lines only accept the algorithm bytes "Ed"; the "ED" marker exists only on signature
    // lines.
    if (!raw || raw->compare(0, 2, "Ed") != 0) return std::nullopt;
    PublicKey key;
    std::copy_n(raw->begin() + 2, key.key_id.size(), key.key_id.begin());
    std::copy_n(raw->begin() + 10, key.key.size(), key.key.begin());
    return key;
}

std::string_view to_string(SignatureCheck check) {
    switch (check) {
        case SignatureCheck::valid: return "the signature is valid";
        case SignatureCheck::not_base64: return "the package signature is not base64 text";
        case SignatureCheck::malformed: return "the package signature is not a minisign signature";
        case SignatureCheck::unknown_algorithm: return "the package signature uses an unknown algorithm";
        case SignatureCheck::key_id_mismatch: return "the package was signed with another key than the trusted one";
        case SignatureCheck::bad_signature: return "the package signature does not match its contents";
        case SignatureCheck::bad_trusted_comment: return "the package signature's trusted comment was altered";
    }
    // This is reached only for a value outside the enumerators listed above.
    return "the package signature could not be checked";
}

SignatureCheck verify_minisign(const PublicKey& key, std::string_view signature_base64, std::string_view data) {
    init_sodium();
    const auto file = decode_base64(signature_base64);
    if (!file) return SignatureCheck::not_base64;
    const auto lines = split_lines(*file);
    if (lines.size() != 4 || !lines[0].starts_with(k_untrusted_prefix) || !lines[2].starts_with(k_trusted_prefix))
        return SignatureCheck::malformed;
    const auto sig = decode_exact(lines[1], k_signature_line_bytes);
    const auto global = decode_exact(lines[3], k_global_signature_bytes);
    if (!sig || !global) return SignatureCheck::malformed;

    // "ED" means the signature covers a digest of the data, and "Ed" means it covers the raw data.
    const std::string_view algorithm = std::string_view(*sig).substr(0, 2);
    const bool prehashed = algorithm == "ED";
    if (!prehashed && algorithm != "Ed") return SignatureCheck::unknown_algorithm;
    // The eight key-id bytes at offset 2 must equal the trusted key's id before any signature is
    // checked, so a file signed by another key gets its own verdict.
    if (!std::equal(key.key_id.begin(), key.key_id.end(), as_bytes(*sig) + 2)) return SignatureCheck::key_id_mismatch;

    const unsigned char* signature = as_bytes(*sig) + 10;
    if (prehashed) {
        unsigned char digest[crypto_generichash_BYTES_MAX];
        // The digest is unkeyed and covers the whole data in one call.
        crypto_generichash(digest, sizeof digest, as_bytes(data), data.size(), nullptr, 0);
        // The message verified here is the 64-byte digest, not the package bytes.
        if (crypto_sign_verify_detached(signature, digest, sizeof digest, key.key.data()) != 0)
            return SignatureCheck::bad_signature;
    } else if (crypto_sign_verify_detached(signature, as_bytes(data), data.size(), key.key.data()) != 0) {
        return SignatureCheck::bad_signature;
    }

    // The trusted comment is bound to this very signature, so neither can be
    // moved onto another file.
    std::string signed_comment(reinterpret_cast<const char*>(signature), crypto_sign_BYTES);
    // The global signature's message is the 64 signature bytes followed by the comment text after
    // its prefix, so changing either one fails this check.
    signed_comment.append(lines[2].substr(k_trusted_prefix.size()));
    if (crypto_sign_verify_detached(as_bytes(*global), as_bytes(signed_comment), signed_comment.size(),
                                    key.key.data()) != 0)
        return SignatureCheck::bad_trusted_comment;
    return SignatureCheck::valid;
}

}  // namespace velora::updater
