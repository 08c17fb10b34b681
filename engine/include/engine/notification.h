#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/ref.h"

namespace engine {

// Named notifications between objects that do not know each other. Observers
// are keyed by (target, name); a post reaches every observer of the name whose
// sender filter is null or equals the post's sender. Adding or removing
// observers while a post runs is safe: a removed observer is not called again,
// an added one is called from the next post on.
class NotificationBus {
public:
    using Handler = std::function<void(RefCounted* object)>;

    static NotificationBus& instance();

    // Replaces an existing observer of the same target and name.
    void addObserver(const void* target, std::string name, Handler handler, const void* sender = nullptr);
    void removeObserver(const void* target, std::string_view name);
    void removeAllObservers(const void* target);
    void post(std::string_view name, RefCounted* object = nullptr, const void* sender = nullptr);
    size_t observerCount(std::string_view name) const;

private:
    struct Observer {
        const void* target;
        std::string name;
        const void* sender;
        Handler handler;
        bool alive;
    };
    std::vector<Observer> observers_;
    int postDepth_ = 0;
};

} // namespace engine
