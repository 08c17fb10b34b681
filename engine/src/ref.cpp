/*
 * Implements reference counting with weak links and autorelease pools. An object deletes itself
 * when its count reaches zero, after clearing the link through which weak holders see it.
 * autorelease puts off one release until drain, and nested Scope objects limit how far a drain
 * reaches.
 */
#include "engine/ref.h"

namespace engine {
namespace {

// All scopes share one `pending` list; each mark is the list's length when its scope opened.
struct PoolStack {
    std::vector<RefCounted*> pending;
    std::vector<size_t> marks;
};

PoolStack& pools() {
    static PoolStack stack;
    return stack;
}

} // namespace

RefCounted::~RefCounted() {
    // An object destroyed without going through release still has its link cleared here. The link
    // itself lives on until its last holder releases it.
    if (weakLink_ != nullptr) {
        weakLink_->object_ = nullptr;
        weakLink_->release();
    }
}

WeakLink* WeakLink::of(RefCounted* object) {
    if (object == nullptr) {
        return nullptr;
    }
    if (object->weakLink_ == nullptr) {
        object->weakLink_ = new WeakLink(object);
    } else {
        object->weakLink_->retain();
    }
    return object->weakLink_;
}

void WeakLink::release() {
    if (--count_ == 0) {
        delete this;
    }
}

void RefCounted::retain() {
    assert(refCount_ > 0 && "RefCounted::retain on a destroyed object");
    ++refCount_;
}

void RefCounted::release() {
    assert(refCount_ > 0 && "RefCounted::release called more often than retain");
    if (--refCount_ == 0) {
        // Weak references see null from here on, before any destructor runs.
        if (weakLink_ != nullptr) {
            weakLink_->object_ = nullptr;
        }
        delete this;
    }
}

// Leaves the count as it is: the pool takes over one reference, so adding an object twice means
// two releases.
RefCounted* RefCounted::autorelease() {
    AutoreleasePool::add(this);
    return this;
}

void AutoreleasePool::add(RefCounted* object) {
    pools().pending.push_back(object);
}

void AutoreleasePool::drain() {
    PoolStack& stack = pools();
    size_t mark = stack.marks.empty() ? 0 : stack.marks.back();
    // Releasing may destroy objects whose destructors autorelease others; loop
    // until the pool is empty down to this mark.
    while (stack.pending.size() > mark) {
        // The batch is copied out and the list shortened first, because a release may append to
        // `pending` while the loop runs.
        std::vector<RefCounted*> batch(stack.pending.begin() + static_cast<std::ptrdiff_t>(mark),
                                       stack.pending.end());
        stack.pending.resize(mark);
        for (RefCounted* object : batch) {
            object->release();
        }
    }
}

size_t AutoreleasePool::pendingCount() {
    PoolStack& stack = pools();
    size_t mark = stack.marks.empty() ? 0 : stack.marks.back();
    return stack.pending.size() - mark;
}

AutoreleasePool::Scope::Scope() : mark_(pools().pending.size()) {
    pools().marks.push_back(mark_);
}

AutoreleasePool::Scope::~Scope() {
    // Drain while this scope's mark is still on top; after the pop it would release the outer
    // scope's objects too.
    drain();
    pools().marks.pop_back();
}

} // namespace engine
