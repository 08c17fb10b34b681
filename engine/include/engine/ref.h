#pragma once

#include <cassert>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace engine {

class WeakLink;

// Intrusive reference count. An object starts with one reference owned by its
// creator; `release` of the last reference deletes it. `autorelease` hands that
// reference to the current autorelease pool, which releases it after the frame.
class RefCounted {
public:
    RefCounted() = default;
    RefCounted(const RefCounted&) = delete;
    RefCounted& operator=(const RefCounted&) = delete;

    void retain();
    void release();
    // Queues one release for the end of the frame and returns this object.
    RefCounted* autorelease();
    uint32_t referenceCount() const { return refCount_; }

protected:
    virtual ~RefCounted();

private:
    friend class WeakLink;
    uint32_t refCount_ = 1;
    // Made by the first WeakRef to this object; told when the object goes.
    WeakLink* weakLink_ = nullptr;
};

// What the weak references to one object share: the object, until its last reference is
// released. Counted by the weak references and by the object itself.
class WeakLink {
public:
    // The link of `object`, made on first use; null for null. Returns a counted reference.
    static WeakLink* of(RefCounted* object);
    RefCounted* object() const { return object_; }
    void retain() { ++count_; }
    void release();

private:
    friend class RefCounted;
    explicit WeakLink(RefCounted* object) : object_(object) {}
    RefCounted* object_;
    uint32_t count_ = 2; // the first weak reference and the object
};

// A reference that does not keep its object alive: `get()` is the object while somebody else
// holds it, null once its last reference was released. Main thread only, like RefCounted.
template <typename T> class WeakRef {
public:
    WeakRef() = default;
    WeakRef(T* object) : link_(WeakLink::of(object)) {}
    WeakRef(const WeakRef& other) : link_(other.link_) {
        if (link_ != nullptr) {
            link_->retain();
        }
    }
    WeakRef(WeakRef&& other) noexcept : link_(std::exchange(other.link_, nullptr)) {}
    WeakRef& operator=(WeakRef other) noexcept {
        std::swap(link_, other.link_);
        return *this;
    }
    ~WeakRef() {
        if (link_ != nullptr) {
            link_->release();
        }
    }
    T* get() const { return link_ != nullptr ? static_cast<T*>(link_->object()) : nullptr; }

private:
    WeakLink* link_ = nullptr;
};

// Pool of pending releases, drained by the stage after every frame. Pools nest:
// `AutoreleasePool::Scope` pushes one for a block (tests, tools, start-up code).
class AutoreleasePool {
public:
    static void add(RefCounted* object);
    // Releases every object queued since the innermost pool began.
    static void drain();
    static size_t pendingCount();

    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        size_t mark_;
    };
};

// Typed autorelease: `return autoreleased(new T(...))`.
template <typename T> T* autoreleased(T* object) {
    if (object != nullptr) {
        object->autorelease();
    }
    return object;
}

// Factory helper: `return createWithInit(obj, obj->init(...))` hands the object
// back autoreleased, or destroys it and returns null when `init` failed.
template <typename T> T* createWithInit(T* object, bool ok) {
    if (!ok) {
        object->release();
        return nullptr;
    }
    return autoreleased(object);
}

// Owning pointer to a RefCounted object: retains on assignment, releases on
// reset and destruction.
template <typename T> class RefPtr {
public:
    RefPtr() = default;
    RefPtr(std::nullptr_t) {}
    RefPtr(T* object) : ptr_(object) { retainPtr(); }
    RefPtr(const RefPtr& other) : ptr_(other.ptr_) { retainPtr(); }
    RefPtr(RefPtr&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
    template <typename U> RefPtr(const RefPtr<U>& other) : ptr_(other.get()) { retainPtr(); }
    ~RefPtr() { releasePtr(); }

    RefPtr& operator=(T* object) {
        if (object != ptr_) {
            T* old = ptr_;
            ptr_ = object;
            retainPtr();
            if (old != nullptr) {
                old->release();
            }
        }
        return *this;
    }
    RefPtr& operator=(const RefPtr& other) { return *this = other.ptr_; }
    RefPtr& operator=(RefPtr&& other) noexcept {
        if (this != &other) {
            releasePtr();
            ptr_ = std::exchange(other.ptr_, nullptr);
        }
        return *this;
    }

    T* get() const { return ptr_; }
    T* operator->() const {
        assert(ptr_ != nullptr && "RefPtr: dereferencing a null pointer");
        return ptr_;
    }
    T& operator*() const { return *ptr_; }
    explicit operator bool() const { return ptr_ != nullptr; }
    operator T*() const { return ptr_; }
    void reset() { *this = nullptr; }

private:
    void retainPtr() {
        if (ptr_ != nullptr) {
            ptr_->retain();
        }
    }
    void releasePtr() {
        if (ptr_ != nullptr) {
            T* old = std::exchange(ptr_, nullptr);
            old->release();
        }
    }

    T* ptr_ = nullptr;
};

} // namespace engine
