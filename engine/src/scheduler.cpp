#include "engine/scheduler.h"

#include <algorithm>

#include "engine/node.h"

namespace engine {
namespace {

// Frame times arrive as floats; a timer due within this margin fires now, so
// sums like 5 x 0.2 s land on the fifth frame and not the sixth.
constexpr double kTimeEpsilon = 1e-6;

} // namespace

struct Scheduler::Timer {
    Node* target;
    std::string key;
    Callback callback;
    double interval;
    unsigned repeat; // calls left after the first
    double delay;
    double elapsed = 0;
    bool firstCallDone = false;
    bool alive = true;
    bool fresh = true; // added during this tick: starts counting next frame
    bool ignoresPause = false;

    // Counts time this frame: the target is in the running scene and not paused (or the timer
    // runs through pauses).
    bool counts() const { return target->isRunning() && (ignoresPause || !target->isPaused()); }
};

Scheduler::Scheduler() = default;
Scheduler::~Scheduler() = default;

void Scheduler::schedule(Node* target, std::string key, Callback callback, float interval, unsigned repeat,
                         float delay) {
    unschedule(target, key);
    auto timer = std::make_shared<Timer>();
    timer->target = target;
    timer->key = std::move(key);
    timer->callback = std::move(callback);
    timer->interval = interval < 0 ? 0 : interval;
    timer->repeat = repeat;
    timer->delay = delay < 0 ? 0 : delay;
    timer->fresh = ticking_;
    timers_.push_back(std::move(timer));
}

void Scheduler::unschedule(const Node* target, std::string_view key) {
    for (auto& timer : timers_) {
        if (timer->alive && timer->target == target && timer->key == key) {
            timer->alive = false;
        }
    }
    if (!ticking_) {
        std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return !t->alive; });
    }
}

bool Scheduler::isScheduled(const Node* target, std::string_view key) const {
    return std::any_of(timers_.begin(), timers_.end(), [&](const std::shared_ptr<Timer>& t) {
        return t->alive && t->target == target && t->key == key;
    });
}

void Scheduler::setIgnoresPause(const Node* target, std::string_view key, bool ignores) {
    for (auto& timer : timers_) {
        if (timer->alive && timer->target == target && timer->key == key) {
            timer->ignoresPause = ignores;
        }
    }
}

void Scheduler::scheduleUpdate(Node* target) {
    if (std::find(updates_.begin(), updates_.end(), target) == updates_.end()) {
        updates_.push_back(target);
    }
}

void Scheduler::unscheduleUpdate(const Node* target) {
    auto it = std::find(updates_.begin(), updates_.end(), target);
    if (it == updates_.end()) {
        return;
    }
    if (ticking_) {
        *it = nullptr;
        updatesDirty_ = true;
    } else {
        updates_.erase(it);
    }
}

void Scheduler::unscheduleAll(const Node* target) {
    for (auto& timer : timers_) {
        if (timer->target == target) {
            timer->alive = false;
        }
    }
    if (!ticking_) {
        std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return !t->alive; });
    }
    unscheduleUpdate(target);
}

void Scheduler::resetForTesting() {
    timers_.clear();
    updates_.clear();
    updatesDirty_ = false;
}

size_t Scheduler::timerCount() const {
    return static_cast<size_t>(std::count_if(timers_.begin(), timers_.end(),
                                             [](const std::shared_ptr<Timer>& t) { return t->alive; }));
}

void Scheduler::tick(float dtFloat) {
    const double dt = dtFloat;
    bool wasTicking = ticking_;
    ticking_ = true;

    // Per-frame updates. Entries added during the loop run from the next frame.
    size_t updateCount = updates_.size();
    for (size_t i = 0; i < updateCount; ++i) {
        Node* node = updates_[i];
        if (node == nullptr || !node->isRunning() || node->isPaused()) {
            continue;
        }
        RefPtr<Node> keep(node);
        node->update(dtFloat);
    }

    // Timers, in order of registration, on a snapshot of the list.
    size_t timerCount = timers_.size();
    for (size_t i = 0; i < timerCount; ++i) {
        std::shared_ptr<Timer> timer = timers_[i];
        if (!timer->alive || timer->fresh || !timer->counts()) {
            continue;
        }
        RefPtr<Node> keep(timer->target);
        timer->elapsed += dt;
        // Fire as many times as the elapsed time covers, so long frames do not lose calls.
        while (timer->alive && timer->counts()) {
            double due = timer->firstCallDone ? timer->interval : timer->delay;
            if (timer->elapsed < due - kTimeEpsilon) {
                break;
            }
            timer->elapsed = std::max(0.0, timer->elapsed - due);
            bool last = false;
            if (!timer->firstCallDone) {
                timer->firstCallDone = true;
                last = timer->repeat == 0;
            } else if (timer->repeat != kRepeatForever) {
                --timer->repeat;
                last = timer->repeat == 0;
            }
            // A finished timer is gone before its last call, so the callback may re-arm its key.
            if (last) {
                timer->alive = false;
            }
            float reported = static_cast<float>(due == 0 ? dt : due);
            Callback callback = timer->callback;
            callback(reported);
            if (last || timer->interval == 0) {
                break; // an interval of 0 means once a frame
            }
        }
    }

    ticking_ = wasTicking;
    if (!ticking_) {
        std::erase_if(timers_, [](const std::shared_ptr<Timer>& t) { return !t->alive; });
        for (auto& timer : timers_) {
            timer->fresh = false;
        }
        if (updatesDirty_) {
            std::erase(updates_, nullptr);
            updatesDirty_ = false;
        }
    }
}

} // namespace engine
