#pragma once

#include <string>
#include <string_view>

namespace vexbolt {

// AES-256 in ECB mode with zero padding, over text.
//
// The key text becomes 32 key bytes: its first 32 bytes, zero-filled when shorter. Every call
// builds its own key schedule and keeps no state, so the class is safe to use from any thread.
// It depends on mbed TLS only, so the server links it as well.
class Cryptor {
public:
    // Encrypts `plaintext` up to its first zero byte, block by block; a short last block is
    // padded with zeros. Returns 32 lower-case hex digits per block, or the raw ciphertext
    // bytes (16 per block) when `raw` is true. An empty plaintext gives an empty result.
    static std::string encryptAES128(std::string_view key, std::string_view plaintext, bool raw);

    // Decrypts hex text of either letter case. A trailing odd digit is ignored, a pair that does
    // not start with a hex digit reads as 0, and each block contributes its bytes up to the first
    // zero byte. Never fails: a wrong key or damaged input gives unreadable bytes or nothing.
    static std::string decryptAES128(std::string_view key, std::string_view hex);

    // Strict decoding of lower-case hex text. Throws std::invalid_argument with "odd length" or
    // "not a hex digit" (upper-case digits included).
    static std::string hex_to_string(std::string_view hex);

    // Lower-case hex text of `bytes`, two digits per byte.
    static std::string string_to_hex(std::string_view bytes);
};

} // namespace vexbolt
