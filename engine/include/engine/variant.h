#pragma once

#include <concepts>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace engine {

class Variant;

// String-keyed map of Variants that keeps the order in which keys were first
// inserted. Bridge messages are small, so lookups are linear.
class VariantMap {
public:
    // A key and its value, defined after `Variant` (a pair of an incomplete type cannot be
    // named here); its members are named as a pair's.
    struct Entry;

    VariantMap() = default;
    // A repeated key replaces the earlier value in place.
    VariantMap(std::initializer_list<Entry> entries);

    size_t size() const;
    bool empty() const;
    // Null when the key is absent.
    const Variant* find(std::string_view key) const;
    Variant* find(std::string_view key);
    bool contains(std::string_view key) const { return find(key) != nullptr; }
    // Replaces the value of an existing key in place, appends a new key.
    void set(std::string key, Variant value);
    // Appends a key the caller knows is not in the map yet (the members of a parsed JSON
    // object), without looking for it: building a map of n keys this way is linear.
    void appendNew(std::string key, Variant value);
    // False when the key was not there.
    bool erase(std::string_view key);

    std::vector<Entry>::const_iterator begin() const;
    std::vector<Entry>::const_iterator end() const;

    // Same keys with equal values; the order of the keys does not matter.
    bool operator==(const VariantMap& other) const;

private:
    std::vector<Entry> entries_;
};

// A JSON-like value for messages: null, bool, 64-bit integer, double, string,
// list or ordered map. Getters never fail: a value of another type yields the
// given default, and indexing a missing key or index yields a null Variant.
class Variant {
public:
    enum class Type { Null, Bool, Int, Double, String, List, Map };
    using List = std::vector<Variant>;
    using Map = VariantMap;

    // The constructors are defined below, once a map entry is a complete type.
    Variant() = default;
    Variant(std::nullptr_t);
    Variant(bool value);
    template <std::integral T>
    requires(!std::same_as<T, bool>) Variant(T value);
    Variant(double value);
    Variant(const char* value);
    Variant(std::string_view value);
    Variant(std::string value);
    Variant(List value);
    Variant(Map value);

    Type type() const { return static_cast<Type>(value_.index()); }
    bool isNull() const { return type() == Type::Null; }
    bool isBool() const { return type() == Type::Bool; }
    bool isInt() const { return type() == Type::Int; }
    bool isDouble() const { return type() == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return type() == Type::String; }
    bool isList() const { return type() == Type::List; }
    bool isMap() const { return type() == Type::Map; }

    bool asBool(bool defaultValue = false) const;
    // An Int, or a Double holding a whole number in range; otherwise the default.
    int64_t asInt(int64_t defaultValue = 0) const;
    // A Double or an Int; otherwise the default.
    double asDouble(double defaultValue = 0.0) const;
    std::string asString(std::string defaultValue = {}) const;
    // The list or map itself, or an empty one for any other type.
    const List& asList() const;
    const Map& asMap() const;

    // Number of list items or map entries; 0 for other types.
    size_t size() const;
    // Map entry by key, list item by index; a null Variant when absent.
    const Variant& operator[](std::string_view key) const;
    const Variant& operator[](size_t index) const;
    bool contains(std::string_view key) const { return isMap() && asMap().contains(key); }

    // Builders: a null Variant turns into a map or list on first use; any other
    // type is a programming error.
    Variant& set(std::string key, Variant value);
    Variant& push(Variant value);

    // Same type and equal content (an Int never equals a Double).
    bool operator==(const Variant& other) const { return value_ == other.value_; }

private:
    std::variant<std::monostate, bool, int64_t, double, std::string, List, Map> value_;
};

struct VariantMap::Entry {
    std::string first;
    Variant second;
    bool operator==(const Entry& other) const = default;
};

inline size_t VariantMap::size() const {
    return entries_.size();
}
inline bool VariantMap::empty() const {
    return entries_.empty();
}

inline Variant::Variant(std::nullptr_t) {}
inline Variant::Variant(bool value) : value_(value) {}
template <std::integral T>
requires(!std::same_as<T, bool>) Variant::Variant(T value) : value_(static_cast<int64_t>(value)) {}
inline Variant::Variant(double value) : value_(value) {}
inline Variant::Variant(const char* value) : value_(std::string(value != nullptr ? value : "")) {}
inline Variant::Variant(std::string_view value) : value_(std::string(value)) {}
inline Variant::Variant(std::string value) : value_(std::move(value)) {}
inline Variant::Variant(List value) : value_(std::move(value)) {}
inline Variant::Variant(Map value) : value_(std::move(value)) {}

} // namespace engine
