#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vexbolt {

// Standard base64 (the RFC 4648 alphabet with "=" padding): the one encoder and decoder of the
// project, used by the server payloads on both sides.
class Base64 {
public:
    // Any bytes in, padded base64 text out; empty in, empty out.
    static std::string encode(std::string_view bytes);

    // Strict decoding of padded base64 text: the length must be a multiple of 4, only the standard
    // alphabet is accepted, "=" only as the last one or two characters, and the unused bits of the
    // last group must be zero (so every byte string has exactly one accepted encoding). Returns
    // nothing for anything else; an empty text decodes to an empty byte string.
    static std::optional<std::string> decode(std::string_view text);
};

} // namespace vexbolt
