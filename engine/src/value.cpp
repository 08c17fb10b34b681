/*
 * Boxes that make plain values reference counted, plus an array and a dictionary that keeps its
 * keys in insertion order. The create functions return autoreleased objects, so a caller must
 * retain one or store it in a container to keep it. Both containers hold references and refuse
 * null, which lets a null lookup result mean that nothing is there. An object being dropped is
 * released last, when the container is consistent again, because its destructor may call back.
 */
#include "engine/value.h"

namespace engine {

StringBox* StringBox::create(std::string value) {
    return autoreleased(new StringBox(std::move(value)));
}
IntegerBox* IntegerBox::create(int64_t value) {
    return autoreleased(new IntegerBox(value));
}
FloatBox* FloatBox::create(float value) {
    return autoreleased(new FloatBox(value));
}
DoubleBox* DoubleBox::create(double value) {
    return autoreleased(new DoubleBox(value));
}
BoolBox* BoolBox::create(bool value) {
    return autoreleased(new BoolBox(value));
}

// ---- Array ----

Array* Array::create() {
    return autoreleased(new Array());
}

RefCounted* Array::objectAt(size_t index) const {
    return index < items_.size() ? items_[index].get() : nullptr;
}

void Array::add(RefCounted* object) {
    assert(object != nullptr && "Array::add: null objects cannot be stored");
    // Where asserts are compiled out, a null is ignored instead of stored.
    if (object == nullptr) {
        return;
    }
    items_.emplace_back(object);
}

void Array::insert(size_t index, RefCounted* object) {
    assert(object != nullptr && "Array::insert: null objects cannot be stored");
    assert(index <= items_.size() && "Array::insert: index past the end");
    // An index equal to the size is valid and appends.
    if (object == nullptr || index > items_.size()) {
        return;
    }
    items_.emplace(items_.begin() + static_cast<std::ptrdiff_t>(index), object);
}

void Array::removeAt(size_t index) {
    assert(index < items_.size() && "Array::removeAt: index out of range");
    if (index >= items_.size()) {
        return;
    }
    // Released only after the array is consistent again, in case its destructor looks at us.
    RefPtr<RefCounted> removed = std::move(items_[index]);
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

bool Array::remove(RefCounted* object) {
    // Only the first occurrence goes; an object added twice stays in the array once.
    long index = indexOf(object);
    if (index < 0) {
        return false;
    }
    removeAt(static_cast<size_t>(index));
    return true;
}

bool Array::contains(RefCounted* object) const {
    return indexOf(object) >= 0;
}

long Array::indexOf(RefCounted* object) const {
    for (size_t i = 0; i < items_.size(); ++i) {
        // Compares addresses, so two boxes with equal values are different items.
        if (items_[i].get() == object) {
            return static_cast<long>(i);
        }
    }
    return -1;
}

void Array::clear() {
    // The old items are released when this local goes out of scope, after items_ is empty. The
    // clear() that follows is needed because a moved-from vector has no guaranteed content.
    std::vector<RefPtr<RefCounted>> old = std::move(items_);
    items_.clear();
}

// ---- Dictionary ----

Dictionary* Dictionary::create() {
    return autoreleased(new Dictionary());
}

RefCounted* Dictionary::objectForKey(std::string_view key) const {
    // index_ maps a key to its position in entries_; the two must change together.
    auto it = index_.find(std::string(key));
    return it == index_.end() ? nullptr : entries_[it->second].second.get();
}

void Dictionary::setObject(std::string_view key, RefCounted* object) {
    assert(object != nullptr &&
           "Dictionary::setObject: null objects cannot be stored; use removeObjectForKey");
    if (object == nullptr) {
        return;
    }
    std::string name(key);
    auto it = index_.find(name);
    if (it != index_.end()) {
        // The key keeps its position. The old value is held until the return, so setting the same
        // object again cannot destroy it midway.
        RefPtr<RefCounted> old = std::move(entries_[it->second].second);
        entries_[it->second].second = object;
        return;
    }
    // The size before the append is the new entry's position, and name must be copied here before
    // the next line moves it.
    index_.emplace(name, entries_.size());
    entries_.emplace_back(std::move(name), RefPtr<RefCounted>(object));
}

void Dictionary::removeObjectForKey(std::string_view key) {
    auto it = index_.find(std::string(key));
    if (it == index_.end()) {
        return;
    }
    // Copied out first, because erasing invalidates the iterator.
    size_t position = it->second;
    index_.erase(it);
    RefPtr<RefCounted> removed = std::move(entries_[position].second);
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(position));
    // Every entry after the removed one moved down by one.
    for (auto& [name, slot] : index_) {
        // With a at 0, b at 1 and c at 2, removing b leaves a alone and takes c to 1. Skipping
        // this would make lookups of c read the wrong slot.
        if (slot > position) {
            --slot;
        }
    }
}

void Dictionary::clear() {
    // As in Array::clear, the values are released last, after both members are empty.
    std::vector<Entry> old = std::move(entries_);
    entries_.clear();
    index_.clear();
}

std::vector<std::string> Dictionary::allKeys() const {
    std::vector<std::string> keys;
    keys.reserve(entries_.size());
    for (const Entry& entry : entries_) {
        keys.push_back(entry.first);
    }
    return keys;
}

} // namespace engine
