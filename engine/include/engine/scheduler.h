#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace engine {

class Node;

// Per-frame updates and string-keyed timers of nodes. A node's entries run only
// while the node is running (part of the running scene) and accumulate no time
// while it is not, nor while it is paused (Node::pause). Entries may be added or removed from inside a
// callback: a removed entry is not called again, an added one starts counting next frame.
class Scheduler {
public:
    using Callback = std::function<void(float dt)>;
    static constexpr unsigned kRepeatForever = 0xffffffffu;

    Scheduler();
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // First call after `delay`, then `repeat` more calls every `interval`
    // (kRepeatForever: until cancelled). Re-arming a key replaces the timer.
    void schedule(Node* target, std::string key, Callback callback, float interval, unsigned repeat,
                  float delay);
    void unschedule(const Node* target, std::string_view key);
    bool isScheduled(const Node* target, std::string_view key) const;
    // A timer that ignores its target's pause keeps running while the target is paused.
    void setIgnoresPause(const Node* target, std::string_view key, bool ignores);
    void scheduleUpdate(Node* target);
    void unscheduleUpdate(const Node* target);
    // Removes every timer and the update of `target`.
    void unscheduleAll(const Node* target);
    size_t timerCount() const;
    // Test-only: forgets every timer and per-frame update.
    void resetForTesting();

    // Advances every running entry by `dt` seconds: updates first, then timers,
    // each in order of registration.
    void tick(float dt);

private:
    struct Timer;
    std::vector<std::shared_ptr<Timer>> timers_;
    std::vector<Node*> updates_;
    bool ticking_ = false;
    bool updatesDirty_ = false;
};

} // namespace engine
