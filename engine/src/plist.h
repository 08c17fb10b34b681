#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine::plist {

// A value of an XML property list: dictionary, array, string, integer, real or boolean.
struct Value {
    enum class Type { Dict, Array, String, Integer, Real, Bool };
    Type type = Type::String;
    std::string text;
    long long integer = 0;
    double real = 0;
    bool boolean = false;
    // A key and its value. Declared here, defined below, so the dictionary can hold values while
    // `Value` is still incomplete.
    struct Entry;
    std::vector<Entry> dict; // in file order
    std::vector<Value> array;

    const Value* find(std::string_view key) const;
    bool isNumber() const { return type == Type::Integer || type == Type::Real; }
    double number() const { return type == Type::Integer ? static_cast<double>(integer) : real; }
};

struct Value::Entry {
    std::string key;
    Value value;
};

// Parses the document's root value (the first element inside <plist>, or the
// document's first element). Empty with `error` set when malformed.
std::optional<Value> parse(std::string_view xml, std::string& error);

} // namespace engine::plist
