/*
 * Plays a list of sprite frames, each shown for its own delay. FrameAnimation holds the frames and
 * is shared by an Animate and its clones, while each Animate keeps its own elapsed time. Starting
 * resets the time and shows the first frame, or marks an empty animation done; step then maps the
 * time to a frame index.
 */
#include "engine/animation.h"

#include <limits>

#include "engine/sprite.h"

namespace engine {

FrameAnimation* FrameAnimation::create() {
    return autoreleased(new FrameAnimation());
}

void FrameAnimation::addFrame(SpriteFrame* frame, float delay) {
    if (frame != nullptr) {
        frames_.push_back({frame, delay < 0 ? 0 : delay});
    }
}

bool FrameAnimation::addFrameWithName(std::string_view name, float delay) {
    SpriteFrame* frame = Atlases::instance().getFrame(name);
    if (frame == nullptr) {
        return false;
    }
    addFrame(frame, delay);
    return true;
}

float FrameAnimation::getDuration() const {
    float total = 0;
    for (const Frame& f : frames_) {
        total += f.delay;
    }
    return total;
}

Animate* Animate::create(FrameAnimation* animation, unsigned loops) {
    if (animation == nullptr) {
        return nullptr;
    }
    return autoreleased(new Animate(animation, loops));
}

Action* Animate::clone() const {
    return create(animation_.get(), loops_);
}

double Animate::duration() const {
    if (loops_ == kForever) {
        return std::numeric_limits<double>::infinity();
    }
    return static_cast<double>(animation_->getDuration()) * loops_;
}

bool Animate::isDone() const {
    return done_;
}

void Animate::startWithTarget(Node* target) {
    Action::startWithTarget(target);
    elapsed_ = 0;
    done_ = animation_->getFrames().empty();
    if (!done_) {
        show(0);
    }
}

void Animate::show(size_t index) {
    shown_ = index;
    // On a target that is not a Sprite the time still runs, but nothing is shown.
    if (auto* sprite = dynamic_cast<Sprite*>(target_)) {
        sprite->setSpriteFrame(animation_->getFrames()[index].frame.get());
    }
}

double Animate::step(double dt) {
    if (done_) {
        return dt;
    }
    const auto& frames = animation_->getFrames();
    double loop = animation_->getDuration();
    double total = duration();
    double leftover = 0;
    elapsed_ += dt;
    if (loops_ != kForever && elapsed_ >= total) {
        leftover = elapsed_ - total;
        elapsed_ = total;
        done_ = true;
        show(frames.size() - 1);
        return leftover;
    }
    // Reached with zero-length frames only when looping forever; it avoids a division by zero in
    // fmod.
    if (loop <= 0) {
        show(frames.size() - 1);
        return 0;
    }
    double within = std::fmod(elapsed_, loop);
    double t = 0;
    size_t index = 0;
    // With delays 0.1, 0.2 and 0.1 and within at 0.15, the sums 0.1 and 0.3 give index 1. Stopping
    // before the last frame makes it catch any rounding.
    for (; index + 1 < frames.size(); ++index) {
        t += frames[index].delay;
        if (within < t) {
            break;
        }
    }
    if (index != shown_) {
        show(index);
    }
    return 0;
}

} // namespace engine
