#pragma once

#include <string_view>
#include <vector>

#include "engine/action.h"
#include "engine/atlas.h"

namespace engine {

// Sprite frames shown one after another, each for its own delay in seconds.
class FrameAnimation : public RefCounted {
public:
    struct Frame {
        RefPtr<SpriteFrame> frame;
        float delay;
    };
    static FrameAnimation* create();
    void addFrame(SpriteFrame* frame, float delay);
    // False (nothing added) when no atlas has the frame.
    bool addFrameWithName(std::string_view name, float delay);
    const std::vector<Frame>& getFrames() const { return frames_; }
    float getDuration() const;

private:
    FrameAnimation() = default;
    std::vector<Frame> frames_;
};

// Plays a frame animation on a Sprite: once, `loops` times, or for ever
// (kForever). When it ends the sprite stays on the last frame.
class Animate : public Action {
public:
    static constexpr unsigned kForever = 0;

    static Animate* create(FrameAnimation* animation, unsigned loops = 1);
    void startWithTarget(Node* target) override;
    double step(double dt) override;
    bool isDone() const override;
    double duration() const override;
    Action* clone() const override;
    // Index of the frame on show.
    size_t currentFrame() const { return shown_; }

private:
    Animate(FrameAnimation* animation, unsigned loops) : animation_(animation), loops_(loops) {}
    void show(size_t index);

    RefPtr<FrameAnimation> animation_;
    unsigned loops_;
    double elapsed_ = 0;
    size_t shown_ = 0;
    bool done_ = false;
};

} // namespace engine
