/*
 * Converts between bytes and base64 text by packing each group into a 24-bit number, three bytes
 * on one side and four six-bit digits on the other. Both directions share one alphabet; the
 * decoder's reverse table is built from it at compile time, so the two cannot drift apart.
 */
#include "codec/Base64.h"

#include <array>
#include <cstdint>

namespace vexbolt {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Six-bit value of each alphabet character, -1 for every other byte.
constexpr std::array<int8_t, 256> makeValues() {
    std::array<int8_t, 256> table{};
    // Zero is the value of 'A', so a zero-filled table would accept every foreign byte as that
    // letter.
    for (auto& v : table) {
        v = -1;
    }
    for (int i = 0; i < 64; ++i) {
        table[static_cast<unsigned char>(kAlphabet[i])] = static_cast<int8_t>(i);
    }
    return table;
}
constexpr std::array<int8_t, 256> kValues = makeValues();

} // namespace

std::string Base64::encode(std::string_view bytes) {
    std::string out;
    // Rounds up to whole groups: 4 bytes give (4 + 2) / 3 * 4 = 8 characters.
    out.reserve((bytes.size() + 2) / 3 * 4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    size_t i = 0;
    for (; i + 3 <= bytes.size(); i += 3) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8) | p[i + 2];
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    const size_t rest = bytes.size() - i;
    if (rest == 1) {
        // The low four bits of the second digit stay zero, as `decode` demands: byte 77 gives
        // digits 19 and 16, "TQ==".
        const uint32_t v = uint32_t(p[i]) << 16;
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += "==";
    } else if (rest == 2) {
        const uint32_t v = (uint32_t(p[i]) << 16) | (uint32_t(p[i + 1]) << 8);
        out += kAlphabet[v >> 18];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += '=';
    }
    return out;
}

std::optional<std::string> Base64::decode(std::string_view text) {
    if (text.size() % 4 != 0) {
        return std::nullopt;
    }
    std::string out;
    out.reserve(text.size() / 4 * 3);
    for (size_t i = 0; i < text.size(); i += 4) {
        const bool last = i + 4 == text.size();
        int pad = 0;
        if (last) {
            // Padding counts only in the last group; any other '=' reaches the table lookup and
            // fails as -1.
            pad = text[i + 3] == '=' ? (text[i + 2] == '=' ? 2 : 1) : 0;
        }
        uint32_t v = 0;
        for (int k = 0; k < 4 - pad; ++k) {
            const int8_t d = kValues[static_cast<unsigned char>(text[i + k])];
            if (d < 0) {
                return std::nullopt;
            }
            v |= uint32_t(d) << (18 - 6 * k);
        }
        out += static_cast<char>(v >> 16);
        if (pad == 2) {
            // Bits 12 to 15 came from the second digit but belong to no output byte: "TR==" leaves
            // 0x1000 here and is refused.
            if ((v & 0xFFFF) != 0) {
                return std::nullopt;
            }
            break;
        }
        out += static_cast<char>((v >> 8) & 0xFF);
        if (pad == 1) {
            if ((v & 0xFF) != 0) {
                return std::nullopt;
            }
            break;
        }
        out += static_cast<char>(v & 0xFF);
    }
    return out;
}

} // namespace vexbolt
