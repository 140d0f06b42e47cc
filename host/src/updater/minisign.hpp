#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace velora::updater {

struct PublicKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

// The key from the base64 text of a two-line minisign public-key file
// ("untrusted comment: ..." and the key line); none when it is not one.
std::optional<PublicKey> parse_public_key(std::string_view file_base64);

enum class SignatureCheck {
    valid,
    not_base64,           // the signature text is not base64
    malformed,            // not a four-line minisign signature file
    unknown_algorithm,    // neither "ED" (prehashed) nor "Ed" (legacy)
    key_id_mismatch,      // made with another key than the trusted one
    bad_signature,        // the package bytes do not match
    bad_trusted_comment,  // the trusted comment was changed
};

std::string_view to_string(SignatureCheck check);

// Checks `data` against `signature_base64` (the base64 text of a .minisig
// file): the key id, the signature over the bytes (or over their BLAKE2b-512
// digest for "ED"), then the global signature over signature + trusted comment.
SignatureCheck verify_minisign(const PublicKey& key, std::string_view signature_base64, std::string_view data);

// Plain base64 (with padding), strict: no white space, canonical padding bits.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace velora::updater
