/*
 * A value that can be null, a bool, a number, a string, a list or a map, where the map keeps
 * insertion order. Reads do not fail: a wrong type, missing key or bad index gives the default, an
 * empty container or a shared null, so lookups can be chained without checks. Writes turn a null
 * into the map or list they need. Only integers and doubles convert into each other, and a double
 * only when it is a whole number in range.
 */
#include "engine/variant.h"

#include <algorithm>
#include <cassert>
#include <cmath>

namespace engine {
namespace {

const Variant& nullVariant() {
    // Static, so the references operator[] returns stay valid after the call.
    static const Variant value;
    return value;
}

} // namespace

// ---- VariantMap ----

VariantMap::VariantMap(std::initializer_list<Entry> entries) {
    // Going through set keeps keys unique: a=1, b=2, a=3 ends as a=3, b=2, in that order.
    for (const Entry& entry : entries) {
        set(entry.first, entry.second);
    }
}

const Variant* VariantMap::find(std::string_view key) const {
    // A linear scan, so the cost grows with the map. The returned pointer is good only until
    // entries are added or erased.
    for (const Entry& entry : entries_) {
        if (entry.first == key) {
            return &entry.second;
        }
    }
    return nullptr;
}

Variant* VariantMap::find(std::string_view key) {
    // Casting const away is allowed because this object is not const here.
    return const_cast<Variant*>(static_cast<const VariantMap*>(this)->find(key));
}

void VariantMap::set(std::string key, Variant value) {
    if (Variant* existing = find(key)) {
        *existing = std::move(value);
        return;
    }
    entries_.push_back(Entry{std::move(key), std::move(value)});
}

void VariantMap::appendNew(std::string key, Variant value) {
    // Skips the search, so the caller must know the key is absent. A duplicate would be hidden
    // behind the first entry, yet still be counted and iterated.
    entries_.push_back(Entry{std::move(key), std::move(value)});
}

bool VariantMap::erase(std::string_view key) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.first == key; });
    if (it == entries_.end()) {
        return false;
    }
    // Later entries move down by one, which keeps the order.
    entries_.erase(it);
    return true;
}

std::vector<VariantMap::Entry>::const_iterator VariantMap::begin() const {
    return entries_.begin();
}
std::vector<VariantMap::Entry>::const_iterator VariantMap::end() const {
    return entries_.end();
}

bool VariantMap::operator==(const VariantMap& other) const {
    if (entries_.size() != other.entries_.size()) {
        return false;
    }
    // Order does not matter: a=1, b=2 equals b=2, a=1. With equal sizes and unique keys, checking
    // one direction is enough.
    return std::all_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        const Variant* theirs = other.find(entry.first);
        return theirs != nullptr && *theirs == entry.second;
    });
}

// ---- Variant ----

bool Variant::asBool(bool defaultValue) const {
    // Only a real bool counts; the number 1 gives the default.
    const bool* value = std::get_if<bool>(&value_);
    return value != nullptr ? *value : defaultValue;
}

int64_t Variant::asInt(int64_t defaultValue) const {
    if (const int64_t* value = std::get_if<int64_t>(&value_)) {
        return *value;
    }
    if (const double* value = std::get_if<double>(&value_)) {
        // 2^63 is exactly representable; anything at or above it does not fit.
        constexpr double kLimit = 9223372036854775808.0;
        // The range is tested before the cast, since casting a double that does not fit is
        // undefined. So 3.0 gives 3, while 3.5, NaN and 2^63 give the default; -2^63 fits, hence
        // the >= on that side.
        if (std::isfinite(*value) && std::trunc(*value) == *value && *value >= -kLimit && *value < kLimit) {
            return static_cast<int64_t>(*value);
        }
    }
    return defaultValue;
}

double Variant::asDouble(double defaultValue) const {
    if (const double* value = std::get_if<double>(&value_)) {
        return *value;
    }
    if (const int64_t* value = std::get_if<int64_t>(&value_)) {
        // Integers beyond 2^53 may be rounded to the nearest double.
        return static_cast<double>(*value);
    }
    return defaultValue;
}

std::string Variant::asString(std::string defaultValue) const {
    const std::string* value = std::get_if<std::string>(&value_);
    return value != nullptr ? *value : defaultValue;
}

const Variant::List& Variant::asList() const {
    // Static, because the caller receives a reference that must outlive this call.
    static const List empty;
    const List* value = std::get_if<List>(&value_);
    return value != nullptr ? *value : empty;
}

const Variant::Map& Variant::asMap() const {
    static const Map empty;
    const Map* value = std::get_if<Map>(&value_);
    return value != nullptr ? *value : empty;
}

size_t Variant::size() const {
    if (const List* list = std::get_if<List>(&value_)) {
        return list->size();
    }
    if (const Map* map = std::get_if<Map>(&value_)) {
        return map->size();
    }
    // Strings also end here: only lists and maps have a size.
    return 0;
}

const Variant& Variant::operator[](std::string_view key) const {
    const Map* map = std::get_if<Map>(&value_);
    const Variant* found = map != nullptr ? map->find(key) : nullptr;
    // A missing key and a stored null look the same here; VariantMap::find tells them apart.
    return found != nullptr ? *found : nullVariant();
}

const Variant& Variant::operator[](size_t index) const {
    const List* list = std::get_if<List>(&value_);
    return list != nullptr && index < list->size() ? (*list)[index] : nullVariant();
}

Variant& Variant::set(std::string key, Variant value) {
    // The first set on a null makes it a map. Any other type trips the assert or, with asserts
    // compiled out, stays unchanged.
    if (isNull()) {
        value_ = Map();
    }
    assert(isMap() && "Variant::set: only a map or a null Variant takes keys");
    if (Map* map = std::get_if<Map>(&value_)) {
        map->set(std::move(key), std::move(value));
    }
    return *this;
}

Variant& Variant::push(Variant value) {
    if (isNull()) {
        value_ = List();
    }
    assert(isList() && "Variant::push: only a list or a null Variant takes items");
    if (List* list = std::get_if<List>(&value_)) {
        list->push_back(std::move(value));
    }
    // Returning the value itself lets calls be chained.
    return *this;
}

} // namespace engine
