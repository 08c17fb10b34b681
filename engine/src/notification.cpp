#include "engine/notification.h"

#include <algorithm>

namespace engine {

NotificationBus& NotificationBus::instance() {
    static NotificationBus bus;
    return bus;
}

void NotificationBus::addObserver(const void* target, std::string name, Handler handler, const void* sender) {
    removeObserver(target, name);
    observers_.push_back(Observer{target, std::move(name), sender, std::move(handler), true});
}

void NotificationBus::removeObserver(const void* target, std::string_view name) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        if (it->alive && it->target == target && it->name == name) {
            if (postDepth_ > 0) {
                // A post is walking the list: only mark it; the outermost post compacts.
                it->alive = false;
            } else {
                observers_.erase(it);
            }
            return;
        }
    }
}

void NotificationBus::removeAllObservers(const void* target) {
    if (postDepth_ > 0) {
        for (Observer& observer : observers_) {
            if (observer.target == target) {
                observer.alive = false;
            }
        }
        return;
    }
    std::erase_if(observers_, [&](const Observer& observer) { return observer.target == target; });
}

void NotificationBus::post(std::string_view name, RefCounted* object, const void* sender) {
    // Keeps the depth right even when a handler throws.
    struct DepthGuard {
        NotificationBus& bus;
        explicit DepthGuard(NotificationBus& b) : bus(b) { ++bus.postDepth_; }
        ~DepthGuard() {
            if (--bus.postDepth_ == 0) {
                std::erase_if(bus.observers_, [](const Observer& observer) { return !observer.alive; });
            }
        }
    } guard(*this);

    // Observers added during this post sit past `count` and wait for the next one.
    const size_t count = observers_.size();
    for (size_t i = 0; i < count; ++i) {
        const Observer& observer = observers_[i];
        if (!observer.alive || observer.name != name) {
            continue;
        }
        if (observer.sender != nullptr && observer.sender != sender) {
            continue;
        }
        // The handler may add observers (the vector can grow and move) or remove
        // itself, so call a copy rather than the stored one.
        Handler handler = observer.handler;
        if (handler) {
            handler(object);
        }
    }
}

size_t NotificationBus::observerCount(std::string_view name) const {
    return static_cast<size_t>(
        std::count_if(observers_.begin(), observers_.end(),
                      [&](const Observer& observer) { return observer.alive && observer.name == name; }));
}

} // namespace engine
