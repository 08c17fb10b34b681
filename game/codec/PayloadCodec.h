#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexbolt {

// The encoding of the game server's request bodies, shared by the game (which encodes) and the
// server (which decodes), so both sides always agree.
//
// A payload (JSON text) travels as: base64 of the text, AES (Cryptor, raw ciphertext) of that
// under the endpoint's key, base64 of the ciphertext, percent-encoded, after "data=" in a form
// body. The key text's characters are the key bytes (a hex-looking key is not decoded).
class PayloadCodec {
public:
    // Keeps A-Z, a-z, 0-9, "-", ".", "_" and "~"; every other byte becomes "%" and two upper-case
    // hex digits.
    static std::string percentEncode(std::string_view text);

    // Reverses percentEncode: "%XX" (either letter case) becomes the byte. "+" is kept as "+" (our
    // encoder never writes a bare "+", and base64 text sent without percent-encoding keeps its
    // meaning). Returns nothing when a "%" is not followed by two hex digits.
    static std::optional<std::string> percentDecode(std::string_view text);

    // The two hex digits (upper case) of a byte.
    static std::string char2hex(char c);

    // base64(AES(key, base64(json))): the payload before percent-encoding. An empty text gives an
    // empty result.
    static std::string encodePayload(std::string_view key, std::string_view json);

    // The whole request body: "data=" + percentEncode(encodePayload(key, json)).
    static std::string encodeBody(std::string_view key, std::string_view json);

    // Reverses encodePayload. Returns nothing and sets `error` (when given) to a short reason when
    // the text is empty or not base64, is not whole cipher blocks, or does not decrypt under `key` to base64
    // text (a wrong key or damaged data).
    static std::optional<std::string> decodePayload(std::string_view key, std::string_view text,
                                                    std::string* error = nullptr);

    // Reverses encodeBody for a form body: finds the "data" field among "&"-separated fields,
    // percent-decodes it and decodes the payload. Fails, with `error` set, when there is no "data"
    // field, its percent-encoding is broken, or decodePayload fails.
    static std::optional<std::string> decodeBody(std::string_view key, std::string_view body,
                                                 std::string* error = nullptr);
};

} // namespace vexbolt
