/*
 * Encrypts text with AES in 16-byte blocks, each handled on its own under a 32-byte key, and turns
 * bytes into hex text and back. Encryption stops at the first zero byte and pads the last block
 * with zeros; decryption relies on this and cuts each block at its first zero, so text comes back
 * whole while data with zero bytes does not. Two tables built at compile time serve the hex
 * conversions. Decryption reads malformed hex without reporting it, whereas hex_to_string throws.
 */
#include "content/Cryptor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include <mbedtls/aes.h>

namespace vexbolt {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kKeyBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

// Value of a hex digit of either case, or -1.
constexpr std::array<int8_t, 256> makeHexValues() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) {
        // Starting from -1 lets one table read both convert and validate: 'F' gives 15, 'g' gives
        // -1.
        v = -1;
    }
    for (int i = 0; i < 10; ++i) {
        table['0' + i] = static_cast<int8_t>(i);
    }
    for (int i = 0; i < 6; ++i) {
        table['a' + i] = static_cast<int8_t>(10 + i);
        table['A' + i] = static_cast<int8_t>(10 + i);
    }
    return table;
}
constexpr std::array<int8_t, 256> kHexValues = makeHexValues();

// Two output characters per byte value, so encoding is one table read per byte.
constexpr std::array<char, 512> makeHexPairs() {
    std::array<char, 512> table{};
    for (int i = 0; i < 256; ++i) {
        // Byte 0xab is 171, so its digits 'a' and 'b' sit at 342 and 343.
        table[2 * i] = kHexDigits[i >> 4];
        table[2 * i + 1] = kHexDigits[i & 15];
    }
    return table;
}
constexpr std::array<char, 512> kHexPairs = makeHexPairs();

// Fits a key to exactly 32 bytes: a longer one is cut, a shorter one is followed by zero bytes, 20
// of them for a 12-character key.
std::array<unsigned char, kKeyBytes> keyBytes(std::string_view key) {
    std::array<unsigned char, kKeyBytes> bytes{};
    std::memcpy(bytes.data(), key.data(), std::min(key.size(), kKeyBytes));
    return bytes;
}

// The byte a hex pair denotes: its leading hex digits, 0 when it does not start with one.
inline unsigned char readPair(unsigned char hi, unsigned char lo) {
    int h = kHexValues[hi];
    if (h < 0) {
        return 0;
    }
    int l = kHexValues[lo];
    // A lone digit counts as the low half: "7g" gives 7, not 0x70.
    if (l < 0) {
        return static_cast<unsigned char>(h);
    }
    return static_cast<unsigned char>(h * 16 + l);
}

// Ties the mbedtls init and free calls to a scope, so the context is released on each way out,
// exceptions included.
class AesContext {
public:
    AesContext() { mbedtls_aes_init(&ctx_); }
    ~AesContext() { mbedtls_aes_free(&ctx_); }
    AesContext(const AesContext&) = delete;
    AesContext& operator=(const AesContext&) = delete;
    mbedtls_aes_context* get() { return &ctx_; }

private:
    mbedtls_aes_context ctx_;
};

} // namespace

std::string Cryptor::encryptAES128(std::string_view key, std::string_view plaintext, bool raw) {
    // Without a zero byte, find gives npos and min keeps the full size.
    plaintext = plaintext.substr(0, std::min(plaintext.size(), plaintext.find('\0')));
    if (plaintext.empty()) {
        return {};
    }
    auto kb = keyBytes(key);
    AesContext aes;
    mbedtls_aes_setkey_enc(aes.get(), kb.data(), kKeyBytes * 8);

    // Rounds up: 17 bytes need (17 + 15) / 16 = 2 blocks, written as 32 raw bytes or 64 hex
    // characters.
    const size_t blocks = (plaintext.size() + kBlock - 1) / kBlock;
    std::string out(blocks * (raw ? kBlock : 2 * kBlock), '\0');
    char* dst = out.data();
    for (size_t b = 0; b < blocks; ++b) {
        // The buffer is zeroed anew for each block; that is what pads a short last one.
        unsigned char buf[kBlock] = {};
        const size_t offset = b * kBlock;
        std::memcpy(buf, plaintext.data() + offset, std::min(kBlock, plaintext.size() - offset));
        mbedtls_aes_crypt_ecb(aes.get(), MBEDTLS_AES_ENCRYPT, buf, buf);
        if (raw) {
            std::memcpy(dst, buf, kBlock);
            dst += kBlock;
        } else {
            for (unsigned char byte : buf) {
                *dst++ = kHexPairs[2 * byte];
                *dst++ = kHexPairs[2 * byte + 1];
            }
        }
    }
    return out;
}

std::string Cryptor::decryptAES128(std::string_view key, std::string_view hex) {
    // An odd last digit is dropped, so a single character decrypts to an empty string.
    const size_t pairs = hex.size() / 2;
    if (pairs == 0) {
        return {};
    }
    auto kb = keyBytes(key);
    AesContext aes;
    mbedtls_aes_setkey_dec(aes.get(), kb.data(), kKeyBytes * 8);

    std::string out;
    out.reserve(pairs);
    const auto* src = reinterpret_cast<const unsigned char*>(hex.data());
    for (size_t first = 0; first < pairs; first += kBlock) {
        unsigned char buf[kBlock] = {};
        // Only the last block can be short; its remaining bytes stay zero and it is decrypted like
        // a full one.
        const size_t count = std::min(kBlock, pairs - first);
        for (size_t i = 0; i < count; ++i) {
            const unsigned char* pair = src + 2 * (first + i);
            buf[i] = readPair(pair[0], pair[1]);
        }
        mbedtls_aes_crypt_ecb(aes.get(), MBEDTLS_AES_DECRYPT, buf, buf);
        // Padding is removed here. The cut ends this block only: later blocks are still appended.
        const void* zero = std::memchr(buf, 0, kBlock);
        const size_t keep = zero ? static_cast<const unsigned char*>(zero) - buf : kBlock;
        out.append(reinterpret_cast<const char*>(buf), keep);
    }
    return out;
}

// Strict counterpart of readPair: "0a" gives the byte 10, "0A" throws, and empty input gives an
// empty string.
std::string Cryptor::hex_to_string(std::string_view hex) {
    if (hex.size() % 2 != 0) {
        throw std::invalid_argument("odd length");
    }
    std::string out(hex.size() / 2, '\0');
    for (size_t i = 0; i < out.size(); ++i) {
        const auto hi = static_cast<unsigned char>(hex[2 * i]);
        const auto lo = static_cast<unsigned char>(hex[2 * i + 1]);
        // Only the lower-case form that encryptAES128 writes is accepted here.
        const bool hiOk = (hi >= '0' && hi <= '9') || (hi >= 'a' && hi <= 'f');
        const bool loOk = (lo >= '0' && lo <= '9') || (lo >= 'a' && lo <= 'f');
        if (!hiOk || !loOk) {
            throw std::invalid_argument("not a hex digit");
        }
        out[i] = static_cast<char>(kHexValues[hi] * 16 + kHexValues[lo]);
    }
    return out;
}

std::string Cryptor::string_to_hex(std::string_view bytes) {
    std::string out(bytes.size() * 2, '\0');
    char* dst = out.data();
    for (char c : bytes) {
        // Plain char may be signed, and a negative value would index before the table.
        const auto byte = static_cast<unsigned char>(c);
        *dst++ = kHexPairs[2 * byte];
        *dst++ = kHexPairs[2 * byte + 1];
    }
    return out;
}

} // namespace vexbolt
