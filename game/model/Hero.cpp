/*
 * Runs the hero on two independent tracks: skeleton animations, and a repeating timer that moves
 * the node sideways. Going idle starts the timer and failing stops it. Shooting, landing and
 * showing off only stop the move under way, so a running timer goes on with its next step.
 */
#include "model/Hero.h"

#include "engine/action.h"
#include "engine/stage.h"
#include "model/GameRandom.h"

namespace vexbolt {

Hero* Hero::createWithFile(const std::string& skeleton, const std::string& atlas) {
    auto* hero = new Hero();
    if (!hero->initWithFile(skeleton + ".json", atlas + ".atlas", 1.0f)) {
        // The hero has not been handed to autorelease yet, so its creating reference is dropped
        // here.
        hero->release();
        return nullptr;
    }
    engine::Size visible = engine::Stage::instance().getVisibleSize();
    hero->screenWidth_ = visible.width;
    hero->screenHeight_ = visible.height;
    // The wander keeps to the screen as it is after a window resize.
    hero->addLayoutRule([](engine::Node* node) {
        auto* self = static_cast<Hero*>(node);
        const engine::Size now = engine::Stage::instance().getVisibleSize();
        self->screenWidth_ = now.width;
        self->screenHeight_ = now.height;
    });
    return engine::autoreleased(hero);
}

void Hero::setAnimationIdle() {
    setAnimation("Walk", true);
    unschedule(kHeroMove);
    schedule([this](float) { wanderStep(); }, kWanderInterval, kHeroMove);
}

void Hero::setDirection(kDirection direction) {
    float scaleY = getScaleY();
    // Taking the size from the y scale makes repeated calls harmless: at y scale 0.5, right gives
    // -0.5 and left 0.5 however often they are set.
    setScaleX(direction == kDirectionRight ? -scaleY : scaleY);
}

void Hero::setAnimationShot() {
    stopAllActions();
    setAnimation("Firing", false);
    addAnimation("Walk", true);
}

void Hero::setAnimationShowcase() {
    stopAllActions();
    setAnimation("Firing", false);
    addAnimation("Walk", false);
}

void Hero::setAnimationLand() {
    stopAllActions();
    setAnimation("Lose", false);
    addAnimation("Walk", true);
}

void Hero::setAnimationFail() {
    stopAllActions();
    // With the timer left running, the next step would slide the collapsed hero along.
    unschedule(kHeroMove);
    setAnimation("Lose", true);
}

void Hero::wanderStep() {
    float dx = (GameRandom::shared().next() & 1u) != 0 ? kWanderStep : -kWanderStep;
    float x = getPositionX();
    // At width 800 and x 760, a step of +100 would end at 860, so the hero goes left instead.
    if (x + dx > screenWidth_ || x + dx < 0) {
        // Back towards the screen (a hero left outside by a narrower window walks back in).
        dx = x + dx > screenWidth_ ? -kWanderStep : kWanderStep;
    }
    setDirection(dx > 0 ? kDirectionRight : kDirectionLeft);
    // The move takes 1.9 s and the timer fires every 2 s, so one step ends before the next begins.
    runAction(engine::MoveBy::create(kWanderDuration, {dx, 0}));
}

} // namespace vexbolt
