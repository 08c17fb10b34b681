#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/ref.h"

namespace engine {

// Reference-counted boxes around plain values, so they can sit in an Array or
// Dictionary and travel as a notification's object. `create` returns autoreleased.
class StringBox : public RefCounted {
public:
    static StringBox* create(std::string value);
    const std::string& value() const { return value_; }

private:
    explicit StringBox(std::string value) : value_(std::move(value)) {}
    std::string value_;
};

class IntegerBox : public RefCounted {
public:
    static IntegerBox* create(int64_t value);
    int64_t value() const { return value_; }

private:
    explicit IntegerBox(int64_t value) : value_(value) {}
    int64_t value_;
};

class FloatBox : public RefCounted {
public:
    static FloatBox* create(float value);
    float value() const { return value_; }

private:
    explicit FloatBox(float value) : value_(value) {}
    float value_;
};

class DoubleBox : public RefCounted {
public:
    static DoubleBox* create(double value);
    double value() const { return value_; }

private:
    explicit DoubleBox(double value) : value_(value) {}
    double value_;
};

class BoolBox : public RefCounted {
public:
    static BoolBox* create(bool value);
    bool value() const { return value_; }

private:
    explicit BoolBox(bool value) : value_(value) {}
    bool value_;
};

// Ordered list of retained objects. Null entries are not allowed.
class Array : public RefCounted {
public:
    static Array* create();

    size_t count() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    // Null when `index` is out of range.
    RefCounted* objectAt(size_t index) const;
    template <typename T> T* objectAt(size_t index) const { return dynamic_cast<T*>(objectAt(index)); }
    void add(RefCounted* object);
    void insert(size_t index, RefCounted* object);
    void removeAt(size_t index);
    // Removes the first occurrence; false when it is not there.
    bool remove(RefCounted* object);
    bool contains(RefCounted* object) const;
    long indexOf(RefCounted* object) const;
    void clear();

    auto begin() const { return items_.begin(); }
    auto end() const { return items_.end(); }

private:
    std::vector<RefPtr<RefCounted>> items_;
};

// String-keyed map of retained objects that keeps the order in which keys were
// first inserted. Setting an existing key replaces its value in place.
class Dictionary : public RefCounted {
public:
    static Dictionary* create();

    size_t count() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    // Null when the key is absent.
    RefCounted* objectForKey(std::string_view key) const;
    template <typename T> T* objectForKey(std::string_view key) const {
        return dynamic_cast<T*>(objectForKey(key));
    }
    bool contains(std::string_view key) const { return objectForKey(key) != nullptr; }
    void setObject(std::string_view key, RefCounted* object);
    void removeObjectForKey(std::string_view key);
    void clear();
    // Keys in insertion order.
    std::vector<std::string> allKeys() const;

    using Entry = std::pair<std::string, RefPtr<RefCounted>>;
    auto begin() const { return entries_.begin(); }
    auto end() const { return entries_.end(); }

private:
    std::vector<Entry> entries_;
    std::unordered_map<std::string, size_t> index_;
};

} // namespace engine
