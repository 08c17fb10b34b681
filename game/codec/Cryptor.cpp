#include "codec/Cryptor.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include <mbedtls/aes.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vexbolt {

namespace {

constexpr size_t kBlock = 16;
constexpr size_t kKeyBytes = 32;
constexpr char kHexDigits[] = "0123456789abcdef";

// Value of a hex digit of either case, or -1.
constexpr std::array<int8_t, 256> makeHexValues() {
    std::array<int8_t, 256> table{};
    for (auto& v : table) {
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
        table[2 * i] = kHexDigits[i >> 4];
        table[2 * i + 1] = kHexDigits[i & 15];
    }
    return table;
}
constexpr std::array<char, 512> kHexPairs = makeHexPairs();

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
    if (l < 0) {
        return static_cast<unsigned char>(h);
    }
    return static_cast<unsigned char>(h * 16 + l);
}

#if !defined(__SSE2__)
// Nibble value of a hex digit of either case, or 0x80 for any other character: two lookups and
// one test per pair on the decryption path, which handles whole content files.
constexpr std::array<unsigned char, 256> makeNibbles() {
    std::array<unsigned char, 256> table{};
    for (int i = 0; i < 256; ++i) {
        table[i] = kHexValues[i] < 0 ? 0x80 : static_cast<unsigned char>(kHexValues[i]);
    }
    return table;
}
constexpr std::array<unsigned char, 256> kNibbles = makeNibbles();
#endif

// Decodes the 16 pairs of one block (32 characters) into `out`. Returns false, leaving `out` to the
// caller, when any character is not a hex digit.
inline bool decodeBlockFast(const unsigned char* src, unsigned char* out) {
#if defined(__SSE2__)
    auto nibbles = [](__m128i c, bool& ok) {
        // Signed compares: bytes from 0x80 up are negative and fail both ranges.
        const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, _mm_set1_epi8('0' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('9' + 1), c));
        const __m128i lower = _mm_or_si128(c, _mm_set1_epi8(0x20));
        const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                             _mm_cmpgt_epi8(_mm_set1_epi8('f' + 1), lower));
        ok = ok && _mm_movemask_epi8(_mm_or_si128(digit, letter)) == 0xFFFF;
        return _mm_add_epi8(_mm_and_si128(c, _mm_set1_epi8(0x0F)), _mm_and_si128(letter, _mm_set1_epi8(9)));
    };
    bool ok = true;
    const __m128i a = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src)), ok);
    const __m128i b = nibbles(_mm_loadu_si128(reinterpret_cast<const __m128i*>(src + 16)), ok);
    if (!ok) {
        return false;
    }
    // Each 16-bit lane holds a pair: first digit in the low byte, second in the high byte.
    const __m128i low = _mm_set1_epi16(0x00FF);
    const __m128i ra = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(a, low), 4), _mm_srli_epi16(a, 8));
    const __m128i rb = _mm_or_si128(_mm_slli_epi16(_mm_and_si128(b, low), 4), _mm_srli_epi16(b, 8));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(ra, rb));
    return true;
#else
    unsigned bad = 0;
    for (size_t i = 0; i < kBlock; ++i) {
        const unsigned hi = kNibbles[src[2 * i]];
        const unsigned lo = kNibbles[src[2 * i + 1]];
        bad |= hi | lo;
        out[i] = static_cast<unsigned char>((hi << 4) | (lo & 0x0F));
    }
    return (bad & 0x80) == 0;
#endif
}

// The number of bytes of a decrypted block before its first zero byte (16 when it has none).
inline size_t keptBytes(const unsigned char* block) {
#if defined(__SSE2__)
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block));
    const unsigned zeros =
        static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_setzero_si128())));
    return zeros == 0 ? kBlock : static_cast<size_t>(__builtin_ctz(zeros));
#else
    size_t keep = 0;
    while (keep < kBlock && block[keep] != 0) {
        ++keep;
    }
    return keep;
#endif
}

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
    plaintext = plaintext.substr(0, std::min(plaintext.size(), plaintext.find('\0')));
    if (plaintext.empty()) {
        return {};
    }
    auto kb = keyBytes(key);
    AesContext aes;
    mbedtls_aes_setkey_enc(aes.get(), kb.data(), kKeyBytes * 8);

    const size_t blocks = (plaintext.size() + kBlock - 1) / kBlock;
    std::string out(blocks * (raw ? kBlock : 2 * kBlock), '\0');
    char* dst = out.data();
    for (size_t b = 0; b < blocks; ++b) {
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
    const size_t pairs = hex.size() / 2;
    if (pairs == 0) {
        return {};
    }
    auto kb = keyBytes(key);
    AesContext aes;
    mbedtls_aes_setkey_dec(aes.get(), kb.data(), kKeyBytes * 8);

    // Every group, the short last one too, decrypts to a whole block of up to 16 bytes, so the
    // output needs room for whole blocks, not just one byte per pair.
    const size_t blocks = (pairs + kBlock - 1) / kBlock;
    std::string out(blocks * kBlock, '\0');
    char* dst = out.data();
    const auto* src = reinterpret_cast<const unsigned char*>(hex.data());
    for (size_t first = 0; first < pairs; first += kBlock) {
        unsigned char buf[kBlock];
        const size_t count = std::min(kBlock, pairs - first);
        const unsigned char* pair = src + 2 * first;
        if (count < kBlock || !decodeBlockFast(pair, buf)) {
            // A short last group, or characters that are not hex digits: pair by pair.
            std::memset(buf, 0, kBlock);
            for (size_t i = 0; i < count; ++i, pair += 2) {
                buf[i] = readPair(pair[0], pair[1]);
            }
        }
        mbedtls_aes_crypt_ecb(aes.get(), MBEDTLS_AES_DECRYPT, buf, buf);
        // A block keeps its bytes up to its first zero. The whole block is copied (the output
        // has room for whole blocks) and the end moved past the kept bytes only.
        std::memcpy(dst, buf, kBlock);
        dst += keptBytes(buf);
    }
    out.resize(static_cast<size_t>(dst - out.data()));
    return out;
}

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
        const auto byte = static_cast<unsigned char>(c);
        *dst++ = kHexPairs[2 * byte];
        *dst++ = kHexPairs[2 * byte + 1];
    }
    return out;
}

} // namespace vexbolt
