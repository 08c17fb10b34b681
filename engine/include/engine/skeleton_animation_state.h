#pragma once

// Skeleton animation playback on one track: what plays, for how long, and what
// is queued after it. It poses a SkeletonPose; it draws nothing.

#include <string>
#include <string_view>
#include <vector>

#include "engine/skeleton_data.h"
#include "engine/skeleton_pose.h"

namespace engine {

// Playback on track 0: the current animation, its time, and a queue of
// follow-ups. A queued animation starts when the one before it has finished
// (for a looping one: at the end of the pass during which it was queued, or
// its first pass when queued before it started), plus its delay.
class SkeletonAnimationState {
public:
    // `data` must outlive the state.
    explicit SkeletonAnimationState(const SkeletonData& data);

    // Plays `name` now, dropping the queue. An unknown name changes nothing,
    // logs one line (once per name) and returns false.
    bool setAnimation(std::string_view name, bool loop);
    // Queues `name` after the last queued (or the current) animation; with
    // nothing playing it starts after `delay`. Unknown names as for setAnimation.
    bool addAnimation(std::string_view name, bool loop, float delay = 0);
    // Drops the current animation and the queue; the pose keeps its last values.
    void clear();

    void update(float dt);
    // Resets `pose` to the setup pose, applies the current animation and
    // recomputes world transforms.
    void apply(SkeletonPose& pose) const;

    // Name of the playing animation; empty when none.
    std::string currentName() const;
    const SkeletonAnimation* current() const { return current_.animation; }
    bool currentLoops() const { return current_.loop; }
    // Time into the current animation (not wrapped).
    float currentTime() const { return current_.time; }
    // True when a non-looping animation has reached its end.
    bool isComplete() const;
    size_t queuedCount() const { return queue_.size(); }

private:
    struct Entry {
        const SkeletonAnimation* animation = nullptr;
        bool loop = false;
        float delay = 0;
        float time = 0;
    };

    const SkeletonAnimation* lookUp(std::string_view name);
    void scheduleFront();

    const SkeletonData* data_;
    Entry current_;
    std::vector<Entry> queue_;
    float frontStart_ = 0; // current time at which queue_.front() takes over
    std::vector<std::string> unknownLogged_;
};

} // namespace engine
