/*
 * Checks the request body format layer by layer: strict base64, percent-encoding, and the codec
 * that combines both with AES. Encoding turns JSON into base64, encrypts it, writes the raw cipher
 * bytes as base64 again and percent-encodes the result into a "data=" field; decoding undoes these
 * steps in reverse. Each decoding step has its own failure text, and the tests compare most of
 * these word for word.
 */
#include <string>

#include <gtest/gtest.h>

#include "codec/Base64.h"
#include "codec/Cryptor.h"
#include "codec/PayloadCodec.h"

using vexbolt::Base64;
using vexbolt::Cryptor;
using vexbolt::PayloadCodec;

namespace {

const std::string kServerKey = "YEbjWMm0ZpC76rAtv4bFmFO6n7CzRr8m";
const std::string kUserKey = "f7bfa83a2939f1f9189f7e68b80d834e";

} // namespace

TEST(Base64, EncodesAndDecodesTheStandardVectors) {
    // RFC 4648 test vectors, plus bytes that use "+" and "/" and a zero byte.
    const struct {
        std::string bytes, text;
    } cases[] = {
        {"", ""},
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {"\xfb\xff", "+/8="},
        {std::string("\0a", 2), "AGE="},
    };
    // As a worked case, the bytes FB FF split into the six-bit values 62, 63 and 60 once two zero
    // bits are added, which gives "+", "/" and "8" and one "=" to fill the group. The case with
    // the zero byte passes its length, because a plain C string would end at that byte.
    for (const auto& c : cases) {
        EXPECT_EQ(Base64::encode(c.bytes), c.text);
        auto back = Base64::decode(c.text);
        ASSERT_TRUE(back) << c.text;
        EXPECT_EQ(*back, c.bytes);
    }
    std::string all;
    for (int i = 0; i < 256; ++i) {
        all += static_cast<char>(i);
    }
    EXPECT_EQ(Base64::decode(Base64::encode(all)), all);
}

TEST(Base64, RejectsTextThatIsNotStrictPaddedBase64) {
    // Some of these look almost right. In "Zh==" and "Zm9=" the last character carries set bits
    // that belong to no byte, so they would be second spellings of "Zg==" and "Zm8=", and "-_8="
    // uses the URL alphabet.
    for (const char* bad : {"Zg", "Zg=", "Zm9", "Z===", "Zg==Zg==", "Zm=v", "Zm9v!A==", "Zm 9v",
                            "Zh==", "Zm9=", "Zm9v\n", "-_8="}) {
        EXPECT_FALSE(Base64::decode(bad)) << bad;
    }
}

TEST(PayloadCodec, PercentEncodingKeepsOnlyUnreservedCharacters) {
    EXPECT_EQ(PayloadCodec::percentEncode("Az09-._~"), "Az09-._~");
    EXPECT_EQ(PayloadCodec::percentEncode("a+b/c=d e\xc3\xa9%"), "a%2Bb%2Fc%3Dd%20e%C3%A9%25");
    // A char of 0xFF is negative where char is signed, yet it must still give exactly two digits.
    EXPECT_EQ(PayloadCodec::char2hex('\xff'), "FF");
    // Decoding takes hex digits in either case and leaves a plain "+" alone; it does not turn it
    // into a space as form decoding would.
    EXPECT_EQ(PayloadCodec::percentDecode("a%2Bb%2fc%3Dd%20e%C3%A9%25+"), "a+b/c=d e\xc3\xa9%+");
    for (const char* bad : {"%", "%2", "a%G1", "%%20"}) {
        EXPECT_FALSE(PayloadCodec::percentDecode(bad)) << bad;
    }
}

TEST(PayloadCodec, BodyCarriesTheJsonDoublyProtectedAndDecodesBack) {
    // The name is already percent-encoded inside the JSON; the whole base64 text is encoded again.
    const std::string json = R"({"appid":"18","username":"Ann%20L%C3%A9e","userid":"4711"})";
    const std::string body = PayloadCodec::encodeBody(kServerKey, json);
    ASSERT_EQ(body.substr(0, 5), "data=");
    const std::string field = body.substr(5);
    // The base64 characters "+", "/" and "=" must not appear unescaped, since form parsers give
    // "+" and "=" a meaning. The cast is needed because isalnum is undefined for negative values
    // other than EOF.
    for (char c : field) {
        EXPECT_TRUE(isalnum(static_cast<unsigned char>(c)) || c == '%' || c == '-' || c == '.' || c == '_' ||
                    c == '~')
            << field;
    }

    // Built by hand from the steps: base64, AES raw, base64, percent-encoding.
    const std::string payload =
        Base64::encode(Cryptor::encryptAES128(kServerKey, Base64::encode(json), true));
    EXPECT_EQ(PayloadCodec::encodePayload(kServerKey, json), payload);
    EXPECT_EQ(field, PayloadCodec::percentEncode(payload));

    std::string error;
    EXPECT_EQ(PayloadCodec::decodeBody(kServerKey, body, &error), json) << error;
    EXPECT_EQ(PayloadCodec::decodeBody(kServerKey, "x=1&" + body + "&y=2", &error), json) << error;
    EXPECT_EQ(PayloadCodec::decodePayload(kServerKey, payload, &error), json) << error;

    // Lengths around the block and base64 group sizes.
    for (size_t n = 1; n < 70; ++n) {
        const std::string text(n, static_cast<char>('a' + n % 26));
        EXPECT_EQ(PayloadCodec::decodeBody(kUserKey, PayloadCodec::encodeBody(kUserKey, text)), text) << n;
    }
}

TEST(PayloadCodec, BadBodiesFailWithAReason) {
    const std::string good = PayloadCodec::encodeBody(kServerKey, R"({"userid":"1"})");
    const std::string payload = PayloadCodec::encodePayload(kServerKey, R"({"userid":"1"})");
    // The cases follow the order of the decoding steps, each getting one step further than the
    // last. "short" is valid base64 but only 5 bytes, so it fails on block size, whereas 32 bytes
    // are two whole blocks and fail only at decryption. The null reason accepts whatever text the
    // truncated payload yields, as long as there is one.
    const struct {
        std::string body;
        const char* reason;
    } cases[] = {
        {"", "body has no data field"},
        {"userid=1", "body has no data field"},
        {"data=%ZZ", "data field has a broken percent-encoding"},
        {"data=", "payload is empty"},
        {"data=@@@@", "payload is not base64"},
        {"data=" + PayloadCodec::percentEncode(Base64::encode("short")),
         "payload is not whole cipher blocks"},
        {"data=" + PayloadCodec::percentEncode(Base64::encode(std::string(32, 'x'))),
         "payload does not decrypt (wrong key or damaged data)"},
        {"data=" + PayloadCodec::percentEncode(payload.substr(0, payload.size() - 4)), nullptr},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(PayloadCodec::decodeBody(kServerKey, c.body, &error)) << c.body;
        if (c.reason != nullptr) {
            EXPECT_EQ(error, c.reason) << c.body;
        } else {
            EXPECT_FALSE(error.empty());
        }
    }
    // The right body under the other endpoint's key does not decode.
    std::string error;
    EXPECT_FALSE(PayloadCodec::decodeBody(kUserKey, good, &error));
    // A wrong key and damaged data end in the same message, so callers can't tell them apart by
    // the text.
    EXPECT_EQ(error, "payload does not decrypt (wrong key or damaged data)");
}
