#pragma once

#include <string>

#include "engine/skeleton.h"

namespace vexbolt {

// The hero's facing: left is the skeleton's own orientation, right mirrors it.
enum kDirection {
    kDirectionLeft = 0,
    kDirectionRight = 1,
};

// The player's character standing on the keyboard: wanders to and fro on its
// own, turns to the enemy it shoots, fires, flinches and collapses.
class Hero : public engine::SkeletonNode {
public:
    // Timer key of the wander step.
    static constexpr const char* kHeroMove = "kHeroMove";
    // Seconds between wander steps, and what one step moves.
    static constexpr float kWanderInterval = 2.0f;
    static constexpr float kWanderDuration = 1.9f;
    static constexpr float kWanderStep = 100.0f;

    // Skeleton `skeleton` + ".json" with atlas `atlas` + ".atlas" at scale 1;
    // remembers the visible width as the right limit of the wander. A missing
    // skeleton gives an empty hero that still works.
    static Hero* createWithFile(const std::string& skeleton, const std::string& atlas);

    // "Walk" looping, and (re)starts the wander step every 2 s.
    void setAnimationIdle();
    // Left: x scale = y scale; right: x scale = -y scale.
    void setDirection(kDirection direction);
    kDirection getDirection() const { return getScaleX() < 0 ? kDirectionRight : kDirectionLeft; }
    // Nothing: the entrance is a sound and a move run by the play screen.
    void setAnimationJump() {}
    // Stops any move where it is, "Firing" once, then "Walk". The wander goes on.
    void setAnimationShot();
    // A hero on show (the hangar): fires once, walks one step, then stands still.
    void setAnimationShowcase();
    // Stops any move, "Lose" once, then "Walk".
    void setAnimationLand();
    // Stops any move and the wander, "Lose" looping.
    void setAnimationFail();

    // The width the wander keeps to: the visible width, followed after a window resize.
    float getScreenWidth() const { return screenWidth_; }

protected:
    Hero() = default;
    ~Hero() override = default;

private:
    void wanderStep();

    float screenWidth_ = 0;
    float screenHeight_ = 0;
};

} // namespace vexbolt
