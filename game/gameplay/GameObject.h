#pragma once

#include <string>

#include "engine/animation.h"
#include "engine/sprite.h"

namespace vexbolt {

// A small frame-animated effect (bullet, explosion, ice): an image that knows
// its object name and plays the object's animations by name (ObjectManager).
class GameObject : public engine::Sprite {
public:
    // An image showing the object's start frame (an atlas frame, else an image
    // file of that name), autoreleased. Always succeeds: an unknown object gives
    // an empty image with no object name, whose animations play nothing.
    static GameObject* create(const char* object);
    virtual bool initWithObjectName(const char* object);

    // Stops actions and timers, rotation 0, back to the start frame.
    void reset();
    bool isHaveAnimationName(const char* animation) const;
    // An autoreleased Animate for the animation, or null.
    engine::Animate* animateFromName(const char* animation) const;
    // Runs the animation once; nothing when the object has no such animation.
    void playAnimation(const char* animation);
    // Runs it `times` times in a row; nothing when `times` is below 1.
    void playAnimation(const char* animation, int times);
    // Repeats it until the object is removed.
    void playAnimationForever(const char* animation);
    // Repeats for ever the animation followed by a wait of `delay` seconds.
    void playAnimationForeverWithDelayTime(const char* animation, float delay);
    // The animation's first frame from the loaded atlases, or null.
    engine::SpriteFrame* firstFrameOfAnimation(const char* animation) const;

    void setObjectName(const char* name) { objectName_ = name != nullptr ? name : ""; }
    const std::string& getObjectName() const { return objectName_; }

protected:
    GameObject() = default;

private:
    std::string objectName_;
};

} // namespace vexbolt
