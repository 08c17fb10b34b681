// Track-0 playback of skeleton animations.
#include "engine/skeleton_animation_state.h"
#include "engine/log.h"

#include <algorithm>
#include <string>

namespace engine {

// Only a pointer is kept, so the skeleton data must outlive this state.
SkeletonAnimationState::SkeletonAnimationState(const SkeletonData& data) : data_(&data) {}

const SkeletonAnimation* SkeletonAnimationState::lookUp(std::string_view name) {
    const SkeletonAnimation* animation = data_->findAnimation(name);
    // Each unknown name is logged once, so a caller asking every frame doesn't flood the log.
    if (animation == nullptr &&
        std::find(unknownLogged_.begin(), unknownLogged_.end(), name) == unknownLogged_.end()) {
        unknownLogged_.emplace_back(name);
        logWarning("skeleton: no animation named \"" + std::string(name) + "\"");
    }
    return animation;
}

bool SkeletonAnimationState::setAnimation(std::string_view name, bool loop) {
    const SkeletonAnimation* animation = lookUp(name);
    // An unknown name leaves the current animation and the queue as they were.
    if (animation == nullptr) {
        return false;
    }
    current_ = Entry{animation, loop, 0, 0};
    queue_.clear();
    return true;
}

bool SkeletonAnimationState::addAnimation(std::string_view name, bool loop, float delay) {
    const SkeletonAnimation* animation = lookUp(name);
    if (animation == nullptr) {
        return false;
    }
    queue_.push_back(Entry{animation, loop, delay, 0});
    // Only the front entry has a start time; later ones get theirs in update() when they reach the
    // front.
    if (queue_.size() == 1) {
        scheduleFront();
    }
    return true;
}

void SkeletonAnimationState::clear() {
    current_ = Entry{};
    queue_.clear();
}

void SkeletonAnimationState::scheduleFront() {
    if (queue_.empty()) {
        return;
    }
    float end = current_.time;
    if (current_.animation != nullptr) {
        float duration = current_.animation->duration;
        if (!current_.loop) {
            end = duration;
        } else if (duration > 0) {
            // The end of the loop pass now playing: at 2.5 s into a 1 s loop this gives 3 s. A
            // loop of zero length, like an empty track, counts from the current time.
            end = (std::floor(current_.time / duration) + 1) * duration;
        }
    }
    frontStart_ = end + queue_.front().delay;
}

void SkeletonAnimationState::update(float dt) {
    current_.time += dt;
    while (!queue_.empty() && current_.time >= frontStart_) {
        // The overshoot carries into the next animation: with a start at 1.0 s and a time of 1.2
        // s, it begins at 0.2 s. The loop lets one long frame pass several short entries.
        float over = current_.time - frontStart_;
        current_ = queue_.front();
        current_.time = over;
        queue_.erase(queue_.begin());
        scheduleFront();
    }
}

void SkeletonAnimationState::apply(SkeletonPose& pose) const {
    // Starting from the setup pose keeps the previous frame's result from leaking in.
    pose.setToSetupPose();
    if (current_.animation != nullptr) {
        pose.apply(*current_.animation, current_.time, current_.loop);
    }
    pose.updateWorldTransforms();
}

std::string SkeletonAnimationState::currentName() const {
    return current_.animation != nullptr ? current_.animation->name : std::string();
}

bool SkeletonAnimationState::isComplete() const {
    // Looping animations never complete, and neither does an empty track.
    return current_.animation != nullptr && !current_.loop && current_.time >= current_.animation->duration;
}

} // namespace engine
