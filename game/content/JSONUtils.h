#pragma once

#include <string>
#include <string_view>

#include "engine/value.h"

namespace vexbolt {

// Writes dictionaries and arrays as compact JSON text, and cuts UTF-8 text by characters.
class JSONUtils {
public:
    // Keys in insertion order, no whitespace; strings escaped, integers "%d", floats and doubles
    // "%f", booleans as literals, nested containers recursively (an empty nested dictionary is
    // written "{}"). Values of other kinds are skipped. "" for null or an empty dictionary.
    static std::string JSONStringFromParamsDictionary(const engine::Dictionary* dictionary);
    // The same for an array: "" for null, "[]" when no element was written.
    static std::string JSONStringFromParamsArray(const engine::Array* array);

    // `count` characters from character `position`; the rest of the text when it is shorter.
    static std::string subStringUTF8(std::string_view text, size_t position, size_t count);
    // `length` characters from character `start`. A negative start counts from the end, a negative
    // length leaves that many characters off the end, 2147483647 means "to the end". Empty for a
    // start past the end and for text holding a byte that cannot start a UTF-8 character (>= 0xF8).
    static std::string utf8_substr2(std::string_view text, int start, int length);
    // Characters up to the first zero byte: every byte that is not a continuation byte counts.
    static size_t StringUTF8Length(std::string_view text);
    // The text when it has at most n characters, else its first n - 2 characters and "...".
    static std::string truncateStringByLength(std::string_view text, size_t n);
};

} // namespace vexbolt
