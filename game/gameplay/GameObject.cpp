/*
 * Shows an object's start frame and plays its animations, all looked up by object name in
 * ObjectManager. The stored name is the key to the rest: it is set once a start frame name is
 * found, and while it is empty the play methods do nothing. The play methods wrap the Animate from
 * animateFromName in a repeat or a sequence and run it beside whatever is already running; reset
 * stops it all.
 */
#include "gameplay/GameObject.h"

#include "engine/action.h"
#include "gameplay/ObjectManager.h"

namespace vexbolt {

using engine::Animate;
using engine::Atlases;
using engine::SpriteFrame;

GameObject* GameObject::create(const char* object) {
    auto* gameObject = new GameObject();
    gameObject->init();
    // The result is ignored on purpose of the contract: an unknown object still yields a usable,
    // empty image.
    gameObject->initWithObjectName(object);
    return engine::autoreleased(gameObject);
}

bool GameObject::initWithObjectName(const char* object) {
    if (object == nullptr) {
        return false;
    }
    const char* frameName = ObjectManager::sharedManager()->startSpriteFrameNameForObject(object);
    if (frameName == nullptr) {
        return false;
    }
    if (SpriteFrame* frame = Atlases::instance().findFrame(frameName)) {
        setSpriteFrame(frame);
    } else {
        setTextureFile(frameName);
    }
    // Reached only after the lookup succeeded, so a failed call leaves the earlier name in place.
    setObjectName(object);
    return true;
}

void GameObject::reset() {
    stopAllActions();
    unscheduleAllCallbacks();
    setRotation(0);
    // Without a name there is no start frame to return to; the current picture stays.
    if (objectName_.empty()) {
        return;
    }
    if (const char* frameName =
            ObjectManager::sharedManager()->startSpriteFrameNameForObject(objectName_.c_str())) {
        if (SpriteFrame* frame = Atlases::instance().findFrame(frameName)) {
            setSpriteFrame(frame);
        } else {
            setTextureFile(frameName);
        }
    }
}

bool GameObject::isHaveAnimationName(const char* animation) const {
    return ObjectManager::sharedManager()->animationByName(animation, objectName_.c_str()) != nullptr;
}

Animate* GameObject::animateFromName(const char* animation) const {
    if (objectName_.empty()) {
        return nullptr;
    }
    return Animate::create(ObjectManager::sharedManager()->animationByName(animation, objectName_.c_str()));
}

void GameObject::playAnimation(const char* animation) {
    playAnimation(animation, 1);
}

void GameObject::playAnimation(const char* animation, int times) {
    if (times < 1) {
        return;
    }
    if (Animate* animate = animateFromName(animation)) {
        // The cast gives both branches of the conditional one common pointer type. A single run
        // needs no Repeat around it.
        runAction(times == 1 ? static_cast<engine::Action*>(animate)
                             : engine::Repeat::create(animate, static_cast<unsigned>(times)));
    }
}

void GameObject::playAnimationForever(const char* animation) {
    if (Animate* animate = animateFromName(animation)) {
        runAction(engine::RepeatForever::create(animate));
    }
}

void GameObject::playAnimationForeverWithDelayTime(const char* animation, float delay) {
    if (Animate* animate = animateFromName(animation)) {
        // The wait is inside the repeated sequence, so it follows each round, the first included.
        runAction(engine::RepeatForever::create(
            engine::Sequence::create({animate, engine::DelayTime::create(delay)})));
    }
}

SpriteFrame* GameObject::firstFrameOfAnimation(const char* animation) const {
    if (objectName_.empty()) {
        return nullptr;
    }
    const char* frameName = ObjectManager::sharedManager()->startFrameForAnim(animation, objectName_.c_str());
    // Searches the loaded atlases only, with no fall back to an image file.
    return frameName != nullptr ? Atlases::instance().findFrame(frameName) : nullptr;
}

} // namespace vexbolt
