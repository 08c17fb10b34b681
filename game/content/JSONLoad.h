#pragma once

#include <string>
#include <string_view>

#include <rapidjson/document.h>

#include "engine/value.h"

namespace vexbolt {

// Converts parsed JSON into the engine's dictionaries, arrays and boxes, and reads single
// members with fixed fallbacks. Conversions: object -> Dictionary, array -> Array, string ->
// StringBox, a number held as a signed 32-bit integer -> IntegerBox, any other number ->
// FloatBox, true/false -> BoolBox; null members and elements are left out.
// Returned containers are autoreleased.
class JSONLoad {
public:
    // Null unless the value is an object.
    static engine::Dictionary* toDictionary(const rapidjson::Value& value);
    // Null unless the value is an array.
    static engine::Array* toArray(const rapidjson::Value& value);

    // `toDictionary` of the member; null when the value is not an object or the member is
    // absent or not an object.
    static engine::Dictionary* loadDictionary(const rapidjson::Value& value, const char* key);
    // `toArray` of the member; null when it is absent or not an array.
    static engine::Array* loadArray(const rapidjson::Value& value, const char* key);
    // An integral member as it is; a string member by its leading decimal digits (0 when none);
    // 0 for anything else.
    static int loadInt(const rapidjson::Value& value, const char* key);
    // The member's text, or "" when it is not a string.
    static std::string loadString(const rapidjson::Value& value, const char* key);
    // True only when the member is the literal true.
    static bool loadBool(const rapidjson::Value& value, const char* key);
    // The member as a double when it is a number, else 0.
    static double loadFloat(const rapidjson::Value& value, const char* key);

    // Leading decimal integer of a text (optional blanks and sign, then digits), 0 when none;
    // clamped to the 32-bit range. The reading every decimal-string field uses.
    static int parseDecimal(std::string_view text);
};

} // namespace vexbolt
