/*
 * Turns JSON text into one encrypted form field and back. Encoding runs from encodeBody through
 * encodePayload to percentEncode; decodeBody undoes those steps in reverse and hands a result on
 * only when its stage succeeded. The first stage that fails ends decoding with an empty optional
 * and a short reason. No state is kept between calls, so the key comes in with the call and both
 * directions need the same one.
 */
#include "codec/PayloadCodec.h"

#include "codec/Base64.h"
#include "codec/Cryptor.h"

namespace vexbolt {

namespace {

constexpr char kUpperHex[] = "0123456789ABCDEF";
constexpr size_t kBlock = 16;

bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

std::optional<std::string> fail(std::string* error, const char* why) {
    if (error != nullptr) {
        *error = why;
    }
    return std::nullopt;
}

} // namespace

std::string PayloadCodec::char2hex(char c) {
    // Without the unsigned cast a byte above 0x7F could be negative and index outside the table.
    // Byte 0xE9 gives 14 and 9, so "E9".
    const auto b = static_cast<unsigned char>(c);
    return {kUpperHex[b >> 4], kUpperHex[b & 15]};
}

std::string PayloadCodec::percentEncode(std::string_view text) {
    std::string out;
    out.reserve(text.size() * 3);
    for (char c : text) {
        if (unreserved(static_cast<unsigned char>(c))) {
            out += c;
        } else {
            out += '%';
            out += char2hex(c);
        }
    }
    return out;
}

std::optional<std::string> PayloadCodec::percentDecode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        // Both digits must lie inside the text: "%4" has size 2, so i + 2 reaches the end and
        // decoding fails.
        if (i + 2 >= text.size()) {
            return std::nullopt;
        }
        const int hi = hexValue(text[i + 1]);
        const int lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) {
            return std::nullopt;
        }
        // "%25" gives 2 * 16 + 5 = 37, a "%". The index then skips both digits, so a decoded "%"
        // does not start another escape: "%2541" becomes "%41".
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return out;
}

std::string PayloadCodec::encodePayload(std::string_view key, std::string_view json) {
    if (json.empty()) {
        return {};
    }
    // The inner base64 keeps zero bytes out of the plaintext, where Cryptor would stop, and lets
    // decryption drop the zero padding without losing data. 24 bytes of JSON become 32 characters,
    // which are two cipher blocks.
    return Base64::encode(Cryptor::encryptAES128(key, Base64::encode(json), true));
}

std::string PayloadCodec::encodeBody(std::string_view key, std::string_view json) {
    return "data=" + percentEncode(encodePayload(key, json));
}

std::optional<std::string> PayloadCodec::decodePayload(std::string_view key, std::string_view text,
                                                       std::string* error) {
    if (text.empty()) {
        return fail(error, "payload is empty");
    }
    auto cipher = Base64::decode(text);
    if (!cipher) {
        return fail(error, "payload is not base64");
    }
    if (cipher->empty() || cipher->size() % kBlock != 0) {
        return fail(error, "payload is not whole cipher blocks");
    }
    // The cipher takes hex text, so the raw bytes are converted first.
    const std::string inner = Cryptor::decryptAES128(key, Cryptor::string_to_hex(*cipher));
    auto json = Base64::decode(inner);
    // encodePayload never encrypts an empty text, so an empty result here means a failed
    // decryption even if it passes as base64.
    if (!json || inner.empty()) {
        return fail(error, "payload does not decrypt (wrong key or damaged data)");
    }
    return json;
}

std::optional<std::string> PayloadCodec::decodeBody(std::string_view key, std::string_view body,
                                                    std::string* error) {
    std::optional<std::string_view> field;
    size_t start = 0;
    // The bound includes body.size() so that an empty last field is still a valid substr; the next
    // start is then size + 1, which ends the loop. The first "data=" field wins, and "xdata=" does
    // not match because the comparison starts at the field's first character.
    while (start <= body.size()) {
        size_t end = body.find('&', start);
        if (end == std::string_view::npos) {
            end = body.size();
        }
        const std::string_view part = body.substr(start, end - start);
        if (part.substr(0, 5) == "data=") {
            field = part.substr(5);
            break;
        }
        start = end + 1;
    }
    if (!field) {
        return fail(error, "body has no data field");
    }
    auto text = percentDecode(*field);
    if (!text) {
        return fail(error, "data field has a broken percent-encoding");
    }
    return decodePayload(key, *text, error);
}

} // namespace vexbolt
