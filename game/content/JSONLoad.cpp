/*
 * Turns a parsed rapidjson tree into engine containers and boxes by recursion: toDictionary and
 * toArray walk their contents and pass each value to convert, which calls back into them for
 * nested containers. The load methods look up one member through the shared member helper and fall
 * back to null, zero, false or an empty string when it is absent or of the wrong type. The
 * recursion goes as deep as the JSON is nested, so the depth has to be bounded beforehand.
 */
#include "content/JSONLoad.h"

#include <climits>

namespace vexbolt {

namespace {

// FindMember may only be called on an object, hence the type check first; a non-object thus reads
// like an object without the key.
const rapidjson::Value* member(const rapidjson::Value& value, const char* key) {
    if (!value.IsObject()) {
        return nullptr;
    }
    auto it = value.FindMember(key);
    return it == value.MemberEnd() ? nullptr : &it->value;
}

// The boxed form of one value, or null for null (and for nothing else).
engine::RefCounted* convert(const rapidjson::Value& v) {
    switch (v.GetType()) {
    case rapidjson::kNullType:
        return nullptr;
    case rapidjson::kFalseType:
    case rapidjson::kTrueType:
        return engine::BoolBox::create(v.IsTrue());
    case rapidjson::kObjectType:
        return JSONLoad::toDictionary(v);
    case rapidjson::kArrayType:
        return JSONLoad::toArray(v);
    case rapidjson::kStringType:
        return engine::StringBox::create(std::string(v.GetString(), v.GetStringLength()));
    case rapidjson::kNumberType:
        // IsInt is false for 3000000000 and for 2.0, so both become a FloatBox; the cast to float
        // keeps about seven significant digits.
        if (v.IsInt()) {
            return engine::IntegerBox::create(v.GetInt());
        }
        return engine::FloatBox::create(static_cast<float>(v.GetDouble()));
    }
    return nullptr;
}

} // namespace

engine::Dictionary* JSONLoad::toDictionary(const rapidjson::Value& value) {
    if (!value.IsObject()) {
        return nullptr;
    }
    engine::Dictionary* dict = engine::Dictionary::create();
    for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it) {
        if (engine::RefCounted* boxed = convert(it->value)) {
            dict->setObject(std::string_view(it->name.GetString(), it->name.GetStringLength()), boxed);
        }
    }
    return dict;
}

engine::Array* JSONLoad::toArray(const rapidjson::Value& value) {
    if (!value.IsArray()) {
        return nullptr;
    }
    engine::Array* array = engine::Array::create();
    for (const auto& element : value.GetArray()) {
        // Skipping a null moves later elements down: [1, null, 3] becomes two elements, with 3 at
        // index 1.
        if (engine::RefCounted* boxed = convert(element)) {
            array->add(boxed);
        }
    }
    return array;
}

engine::Dictionary* JSONLoad::loadDictionary(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    return m != nullptr ? toDictionary(*m) : nullptr;
}

engine::Array* JSONLoad::loadArray(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    return m != nullptr ? toArray(*m) : nullptr;
}

int JSONLoad::loadInt(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    if (m == nullptr) {
        return 0;
    }
    // A number written as 5.0 is held as a double, fails IsInt and ends at the final 0.
    if (m->IsInt()) {
        return m->GetInt();
    }
    if (m->IsString()) {
        return parseDecimal(std::string_view(m->GetString(), m->GetStringLength()));
    }
    return 0;
}

std::string JSONLoad::loadString(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    if (m == nullptr || !m->IsString()) {
        return {};
    }
    return std::string(m->GetString(), m->GetStringLength());
}

bool JSONLoad::loadBool(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    return m != nullptr && m->IsTrue();
}

double JSONLoad::loadFloat(const rapidjson::Value& value, const char* key) {
    const rapidjson::Value* m = member(value, key);
    return m != nullptr && m->IsNumber() ? m->GetDouble() : 0.0;
}

int JSONLoad::parseDecimal(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    long long n = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        n = n * 10 + (text[i] - '0');
        // Clamping inside the loop keeps n * 10 from overflowing on long digit runs. The cap is
        // 2147483648, one above INT_MAX, so that "-2147483648" still reaches INT_MIN, while the
        // same digits without the sign are cut to INT_MAX below.
        if (n > static_cast<long long>(INT_MAX) + 1) {
            n = static_cast<long long>(INT_MAX) + 1;
        }
    }
    if (negative) {
        n = -n;
    }
    if (n > INT_MAX) {
        return INT_MAX;
    }
    if (n < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(n);
}

} // namespace vexbolt
