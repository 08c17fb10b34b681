/*
 * Pins down the cipher and hex conversions of Cryptor by their results. Published vectors fix the
 * algorithm as AES-256 on independent 16-byte blocks, whatever the method names say. The other
 * tests cover what surrounds it: keys fitted to 32 bytes, text ended by its first zero byte, and a
 * last block filled up with zeros. They also separate two ways of reading hex: decryptAES128 puts
 * up with damaged digits, while hex_to_string throws on them.
 */
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <mbedtls/aes.h>

#include "codec/Cryptor.h"

using vexbolt::Cryptor;

namespace {

// Runs while the constants below are initialised, before any test starts. A mistyped digit would
// make hex_to_string throw there and end the program.
std::string bytesFromHex(const std::string& hex) {
    return Cryptor::hex_to_string(hex);
}

// AES-256 ECB vectors (NIST SP 800-38A, F.1.5): three blocks under one key.
const std::string kNistKey = bytesFromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
const std::string kNistPlain = bytesFromHex("6bc1bee22e409f96e93d7e117393172a"
                                            "ae2d8a571e03ac9c9eb76fac45af8e51"
                                            "30c81c46a35ce411e5fbc1191a0a52ef");
// Stays in hex because that is what encryption returns by default in these checks; the raw form is
// derived from it where needed.
const std::string kNistCipherHex = "f3eed1bdb5d2a03c064b5a7e3db181f8"
                                   "591ccb10d410ed26dc5ba74a31362870"
                                   "b6ed21b99ca6f4f9f153e7b1beafed1d";

std::string upper(std::string s) {
    for (char& c : s) {
        if (c >= 'a' && c <= 'f') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return s;
}

} // namespace

// The last argument picks the output form: false gives hex digits, true gives raw bytes. Three
// full blocks in give exactly three out, with no extra padding block. The comparison depends on
// the sample plaintext having no zero byte, since encryption would stop there.
TEST(Cryptor, MatchesKnownAnswerVectorsBlockByBlock) {
    EXPECT_EQ(Cryptor::encryptAES128(kNistKey, kNistPlain, false), kNistCipherHex);
    EXPECT_EQ(Cryptor::encryptAES128(kNistKey, kNistPlain, true), bytesFromHex(kNistCipherHex));
    EXPECT_EQ(Cryptor::decryptAES128(kNistKey, kNistCipherHex), kNistPlain);
    // Decryption reads either letter case.
    EXPECT_EQ(Cryptor::decryptAES128(kNistKey, upper(kNistCipherHex)), kNistPlain);
}

TEST(Cryptor, OutputLengthFollowsTheBlockCount) {
    struct Case {
        size_t plainLength;
        size_t hexLength;
    };
    // The hex length is 32 digits for each block started: 17 characters need two blocks, so 64
    // digits or 32 raw bytes. A text of 16 still takes one block, and an empty one takes none.
    for (Case c :
         {Case{0, 0}, Case{1, 32}, Case{15, 32}, Case{16, 32}, Case{17, 64}, Case{32, 64}, Case{33, 96}}) {
        const std::string plain(c.plainLength, 'x');
        EXPECT_EQ(Cryptor::encryptAES128("k", plain, false).size(), c.hexLength) << c.plainLength;
        EXPECT_EQ(Cryptor::encryptAES128("k", plain, true).size(), c.hexLength / 2) << c.plainLength;
    }
    const std::string hex = Cryptor::encryptAES128("k", "abc", false);
    // Only lower-case digits may appear, which is also the only case hex_to_string accepts.
    EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos);
}

TEST(Cryptor, RoundTripsTextOfEveryLength) {
    const std::string key = "7eeufj1cnehi";
    std::string text;
    for (int n = 1; n <= 70; ++n) {
        // The text grows by one byte a round, up to 70 bytes or five blocks. Neither branch can
        // add a zero byte, which would cut the text short and break the round trip.
        text += static_cast<char>(n % 2 == 0 ? 'a' + n % 26 : 0xC3); // mixes UTF-8 lead bytes in
        EXPECT_EQ(Cryptor::decryptAES128(key, Cryptor::encryptAES128(key, text, false)), text) << n;
    }
    const std::string utf8 = "Đường {\"a\": 1}\n";
    EXPECT_EQ(Cryptor::decryptAES128(key, Cryptor::encryptAES128(key, utf8, false)), utf8);
}

TEST(Cryptor, KeyIsCutAfter32BytesAndZeroFilled) {
    const std::string shortKey = "abcdefghijkl";
    // 12 characters and 20 zeros make the full 32 bytes.
    const std::string zeroFilled = shortKey + std::string(20, '\0');
    EXPECT_EQ(Cryptor::encryptAES128(shortKey, "payload", false),
              Cryptor::encryptAES128(zeroFilled, "payload", false));

    const std::string longKey = "0123456789abcdefghijklmnopqrstuvWXYZ1234"; // 40 characters
    EXPECT_EQ(Cryptor::encryptAES128(longKey, "payload", false),
              Cryptor::encryptAES128(longKey.substr(0, 32), "payload", false));
    // Shows that the 32nd byte still counts. Without this check, a key cut after 31 bytes would
    // pass the comparison above as well.
    EXPECT_NE(Cryptor::encryptAES128(longKey.substr(0, 31), "payload", false),
              Cryptor::encryptAES128(longKey.substr(0, 32), "payload", false));
}

TEST(Cryptor, EncryptionStopsAtTheFirstZeroByte) {
    // The explicit length keeps the bytes after the zero; built from the literal alone, the string
    // would already end at "abc".
    const std::string withZero("abc\0def", 7);
    EXPECT_EQ(Cryptor::encryptAES128("k", withZero, false), Cryptor::encryptAES128("k", "abc", false));
    EXPECT_EQ(Cryptor::encryptAES128("k", std::string("\0x", 2), false), "");
}

TEST(Cryptor, DecryptionToleratesDamagedHex) {
    const std::string key = "key";
    // Exactly 16 characters, so the ciphertext is one block of 32 digits and the padding plays no
    // part.
    const std::string hex = Cryptor::encryptAES128(key, "sixteen bytes!!!", false);
    // A trailing odd digit is ignored.
    EXPECT_EQ(Cryptor::decryptAES128(key, hex + "7"), "sixteen bytes!!!");
    // A pair starting with a non-digit reads 0, one with a bad second digit reads its first digit.
    std::string badFirst = hex, zeroFirst = hex, badSecond = hex, oneDigit = hex;
    badFirst.replace(0, 2, "g1");
    zeroFirst.replace(0, 2, "00");
    // "1g" has to read as 0x01, not as 0x10, hence the comparison with "01".
    badSecond.replace(0, 2, "1g");
    oneDigit.replace(0, 2, "01");
    EXPECT_EQ(Cryptor::decryptAES128(key, badFirst), Cryptor::decryptAES128(key, zeroFirst));
    EXPECT_EQ(Cryptor::decryptAES128(key, badSecond), Cryptor::decryptAES128(key, oneDigit));
    // A short last group is zero-filled instead of reading past the input.
    EXPECT_NO_THROW(Cryptor::decryptAES128(key, hex.substr(0, 10)));
    EXPECT_EQ(Cryptor::decryptAES128(key, ""), "");
    EXPECT_EQ(Cryptor::decryptAES128(key, "a"), "");
    // A wrong key gives something else, never the plaintext.
    EXPECT_NE(Cryptor::decryptAES128("other", hex), "sixteen bytes!!!");
}

// A cut ciphertext (a write cut short by a full disk, a hand edit) decrypts its whole blocks and
// one unreadable last block at most. Each cut sits in a heap buffer of exactly its own length, so
// the address sanitizer sees any read past the input and any write past the output.
TEST(Cryptor, ACutCiphertextOfEveryLengthDecryptsItsWholeBlocksAndNoMore) {
    const std::string key = "7eeufj1cnehi";
    const std::string plain = R"({"kTime":"1700000000","kGameLife":5,"kGameGold":120,"kGameGem":7})";
    const std::string hex = Cryptor::encryptAES128(key, plain, false);
    ASSERT_GT(hex.size(), 100u);
    std::string previous;
    for (size_t n = 0; n <= hex.size(); ++n) {
        const std::vector<char> cut(hex.begin(), hex.begin() + static_cast<std::ptrdiff_t>(n));
        const std::string text = Cryptor::decryptAES128(key, std::string_view(cut.data(), cut.size()));
        // Two digits make a byte and 16 bytes a block. A cut at n = 37 leaves 18 pairs: the first
        // 16 bytes must match the plaintext, and the result may hold at most 32 bytes.
        const size_t pairs = n / 2;
        const size_t wholeBytes = pairs / 16 * 16;
        EXPECT_EQ(text.substr(0, wholeBytes), plain.substr(0, wholeBytes)) << n;
        EXPECT_LE(text.size(), (pairs + 15) / 16 * 16) << n;
        if (n % 2 == 1) {
            EXPECT_EQ(text, previous) << n << ": the odd digit is ignored";
        }
        // An odd n adds half a pair to the cut before it, so 37 digits must decrypt like 36. After
        // the loop this holds the result for the uncut ciphertext.
        previous = text;
    }
    EXPECT_EQ(previous, plain);
}

TEST(Cryptor, HexToStringIsStrict) {
    EXPECT_EQ(Cryptor::hex_to_string(""), "");
    // The length is given because the first byte is zero and would otherwise end the expected
    // string at once.
    EXPECT_EQ(Cryptor::hex_to_string("00ff7a"), std::string("\x00\xff\x7a", 3));
    struct Case {
        const char* input;
        const char* message;
    };
    // "AB" is refused for its case alone, though decryptAES128 reads capitals.
    for (Case c : {Case{"abc", "odd length"}, Case{"AB", "not a hex digit"}, Case{"0G", "not a hex digit"},
                   Case{"a ", "not a hex digit"}}) {
        try {
            Cryptor::hex_to_string(c.input);
            // Reached only when nothing was thrown. An exception of another type is not caught
            // here and fails the test by itself.
            ADD_FAILURE() << c.input << " was accepted";
        } catch (const std::invalid_argument& e) {
            EXPECT_STREQ(e.what(), c.message) << c.input;
        }
    }
}

TEST(Cryptor, HexEncodingMatchesPrintfForEveryByte) {
    std::string all;
    std::string expected;
    for (int b = 0; b < 256; ++b) {
        all += static_cast<char>(b);
        // Room for two digits and the terminating zero.
        char buf[3];
        std::snprintf(buf, sizeof buf, "%02x", b);
        expected += buf;
    }
    EXPECT_EQ(Cryptor::string_to_hex(all), expected);
    EXPECT_EQ(Cryptor::hex_to_string(expected), all);
}

// Each decrypted block keeps its bytes up to its own first zero; the next block starts afresh.
TEST(Cryptor, EachBlockKeepsItsBytesUpToItsFirstZero) {
    const std::string key = "key";
    // The remaining 29 bytes are zero, which matches how Cryptor fills up the short key "key".
    unsigned char keyBytes[32] = {'k', 'e', 'y'};
    mbedtls_aes_context aes;
    mbedtls_aes_init(&aes);
    mbedtls_aes_setkey_enc(&aes, keyBytes, 256);
    // These blocks are encrypted with mbedtls directly because encryptAES128 would stop at the
    // first zero byte and never produce them. Each is exactly 16 bytes; the first counts the
    // literal's own terminator as its last.
    const std::string plain[] = {std::string("ab\0cdefghijklmn", 16), "second block!!!!",
                                 std::string("\0zzzzzzzzzzzzzzz", 16),
                                 std::string("tail\0\0\0\0\0\0\0\0\0\0\0\0", 16)};
    std::string hex;
    for (const std::string& block : plain) {
        unsigned char out[16];
        mbedtls_aes_crypt_ecb(&aes, MBEDTLS_AES_ENCRYPT, reinterpret_cast<const unsigned char*>(block.data()),
                              out);
        hex += Cryptor::string_to_hex(std::string(reinterpret_cast<char*>(out), 16));
    }
    mbedtls_aes_free(&aes);
    // The blocks give "ab", all 16 characters, nothing and "tail". The third starts with a zero
    // and adds nothing, yet the fourth is still read.
    EXPECT_EQ(Cryptor::decryptAES128(key, hex), "absecond block!!!!tail");
}
